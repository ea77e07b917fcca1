// Drives the uninstaller's windows from outside, the way a person would: windows found by caption,
// buttons pressed by their text, dialog texts and the error list read back.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/base/Handles.h"

namespace driver {

const int kPatience = 20000;  // milliseconds to wait for a window that should appear

// The uninstaller's main window (captioned "Uninstall", holding its lists), visible and owned by `pid`
// (0: any) and not by `excludedPid`.
HWND WaitForMainWindow(DWORD pid, DWORD excludedPid = 0, int timeoutMs = kPatience);
// A message dialog or message box with that caption (no lists of its own, unlike the main window).
HWND WaitForDialog(const std::string& caption, DWORD pid, int timeoutMs = kPatience);

std::string Text(HWND window);
DWORD ProcessOf(HWND window);
// A child of `parent` of that window class and text ("" matches any text).
HWND FindChild(HWND parent, const std::string& windowClass, const std::string& text);
// Presses a visible, enabled button without waiting for what its click starts.
bool Click(HWND button);
bool ClickButton(HWND parent, const std::string& text);
bool IsVisible(HWND window);
// Waits until the window is hidden (or gone); false when it is still shown after the timeout.
bool WaitUntilHidden(HWND window, int timeoutMs = kPatience);
// Waits until the window is shown; false when it is not after the timeout.
bool WaitUntilShown(HWND window, int timeoutMs = kPatience);

// The items of a list box, read with the wide form and converted to the ANSI code page.
std::vector<std::string> ListItems(HWND listBox);
// The error list: the list box named "Errors", or else the one that spans the main window's width
// from its top.
HWND ErrorListOf(HWND mainWindow);

// The message a dialog or message box shows.
std::string DialogText(HWND dialog);

// Waits for a dialog with that caption (in `pid`, 0: any), returns its text and presses `button`.
// Returns false when no such dialog came or it has no such button.
bool Answer(const std::string& caption, const std::string& button, std::string* text = nullptr, DWORD pid = 0,
            int timeoutMs = kPatience);

// A command line passed as it stands, unquoted, e.g. an "UninstallString" with blanks in its path.
struct Verbatim {
  std::string commandLine;
};

class Process {
 public:
  // Starts `exe` with the command line `"exe" arguments`.
  Process(const std::string& exe, const std::string& arguments);
  // Starts `exe` with exactly that command line, as the system's list of installed programs starts
  // an "UninstallString": Windows passes it on verbatim, and so does Wine once it is given the
  // application name (without one, Wine quotes the program's path).
  Process(const std::string& exe, const Verbatim& commandLine);
  // The same with names the code page may not hold: both passed to CreateProcessW as they stand.
  Process(const std::wstring& exe, const std::wstring& commandLine);
  ~Process();  // ends the process if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  DWORD Id() const { return id_; }
  bool Started() const { return handle_ != nullptr; }
  bool WaitForExit(int timeoutMs = kPatience);
  // The exit code once the process has ended; STILL_ACTIVE before.
  DWORD ExitCode() const;

 private:
  void Start(const std::string& exe, const std::string& commandLine);
  void Start(const std::wstring& exe, const std::wstring& commandLine);

  toolkit::UniqueHandle handle_;
  DWORD id_ = 0;
};

// The processes still running that `pid` started.
std::vector<DWORD> ChildrenOf(DWORD pid);

// Waits for the process that owns `window` to end.
bool WaitForProcessOf(HWND window, int timeoutMs = kPatience);

// Uninstall.exe beside the running program.
std::string UninstallExe();

// One whole uninstall as a user does it, from outside: start `program` as the list of installed
// programs starts it, with `commandLine` unquoted (empty: the program's path as it stands), press
// "&Yes", confirm, let the first process end and the copy run, answer the copy's report with
// `reportAnswer`; where that shows the error list, read it and press "&Close".
struct Uninstallation {
  bool asked = false;       // the question and the confirmation came and were answered
  bool firstEnded = false;  // the first process ended by itself, once the copy told its outcome
  DWORD firstExitCode = STILL_ACTIVE;
  DWORD copyPid = 0;
  bool copyRanByItself = false;        // its buttons were hidden: it saw exactly the argument "go"
  bool removalSeenUnderWay = false;    // "removal" was seen with a folder's status and a bar part filled
  std::string report;                  // the report dialog's text
  std::vector<std::string> errorList;  // errLog as shown, where the answer showed it
  bool copyEnded = false;
};
// `onState` is called with "question", "confirmation", "removal" (while a folder's status shows and
// the progress bar is part filled; not where the removal ends before it is seen so), "first-ended"
// (the moment the first process, which has no window by then, is seen to have ended),
// "report", "errors" and "errors-maximised" when the window of that state is up (e.g. for a
// picture); the windows concerned are passed along.
using StateObserver = std::function<void(const char* state, const std::vector<HWND>& windows)>;
Uninstallation UninstallAsUser(const std::string& program, const std::string& reportAnswer,
                               const StateObserver& onState = {}, const std::string& commandLine = {});

// A start as a deployment tool makes it: the record's value verbatim (plus a switch) as the command
// line, the application name given, the process waited for and its exit code read. Meanwhile every
// top-level window of an uninstaller process (Uninstall.exe, UNINST.EXE, the copy) that is visible
// at any moment is noted by its caption.
struct DeploymentRun {
  bool started = false;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD firstPid = 0;
  std::vector<std::string> visibleWindows;
};
// `atEnd` is called the moment the process is seen to have ended, before anything else is looked
// at; `whileRunning` is called on every round of the wait (e.g. to end the copy at some point).
DeploymentRun RunAsDeploymentTool(const std::string& program, const std::string& commandLine,
                                  const std::function<void()>& atEnd = {},
                                  const std::function<void(const DeploymentRun&)>& whileRunning = {},
                                  int timeoutMs = 10 * kPatience);

// The same for a program and a command line that the code page may not hold, passed on in UTF-16.
DeploymentRun RunAsDeploymentTool(const std::wstring& program, const std::wstring& commandLine,
                                  const std::function<void()>& atEnd = {});

// The uninstaller processes running now (Uninstall.exe, UNINST.EXE, the copy tmpkelbry316.exe).
std::vector<DWORD> UninstallerProcesses();

// Ends every uninstaller process still showing a window, e.g. a copy left waiting by a failed run.
void EndLeftoverUninstallers();

// The display's pixels per inch as a user sets them, for the programs started while it lives.
class DisplayDpi {
 public:
  explicit DisplayDpi(DWORD dpi) { Set(dpi); }
  ~DisplayDpi() { Set(96); }
  DisplayDpi(const DisplayDpi&) = delete;
  DisplayDpi& operator=(const DisplayDpi&) = delete;

 private:
  static void Set(DWORD dpi);
};

}  // namespace driver
