/*
 * Starts an uninstaller and works its windows from another process: windows are found by polling
 * the desktop, then read and pressed through window messages. The waits for a window by caption
 * share one polling loop, WaitFor, whose callback MatchWindow tests the top-level windows.
 * UninstallAsUser chains these helpers in the order the uninstaller shows its windows and returns
 * what it has gathered so far when a step it depends on fails. WaitAsDeploymentTool presses
 * nothing: it waits for the first process and notes which uninstaller windows are visible
 * meanwhile. A Process owns its handle and ends a process still running when it is destroyed, so
 * its lifetime bounds the run.
 */
#include "driver.h"

#include <tlhelp32.h>

#include "ansitext.h"
#include "toolkit/base/Handles.h"

namespace driver {

namespace {

using ansitext::Narrow;

const char kFolderStatus[] = "Deleting folder: ";  // the status line while a folder is purged

// A top-level window's caption as the system keeps it: no message is sent, so a window whose thread
// is busy does not hold the search up.
std::string Caption(HWND window) {
  // Holds 511 characters and the NUL; a longer caption comes back cut. A length of 0, for no
  // caption or a failed call, gives an empty string.
  wchar_t text[512];
  int length = GetWindowTextW(window, text, 512);
  return Narrow(std::wstring(text, length > 0 ? length : 0));
}

// Carries the conditions into MatchWindow and the result back out in `found`, since an EnumWindows
// callback gets a single parameter. A `pid` or `excludedPid` of 0 switches that test off.
struct Search {
  std::string caption;
  DWORD pid;
  DWORD excludedPid;
  enum Kind { Any, MainWindow, Dialog } kind;
  HWND found;
};

// TRUE moves on to the next window and FALSE ends the enumeration, so the first window to pass all
// the tests is the one found.
BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  if (!IsWindowVisible(window) || Caption(window) != search->caption) return TRUE;
  DWORD owner = ProcessOf(window);
  if (search->pid && owner != search->pid) return TRUE;
  if (search->excludedPid && owner == search->excludedPid) return TRUE;
  // Compares two yes/no answers: for MainWindow a window without a list box gives false != true
  // and is passed over, for Dialog one with a list box gives true != false. The empty text keeps
  // FindChild from sending WM_GETTEXT, which a busy window would leave unanswered.
  if (search->kind != Search::Any &&
      (FindChild(window, "ListBox", "") != nullptr) != (search->kind == Search::MainWindow))
    return TRUE;
  search->found = window;
  return FALSE;
}

// Looks at least once, so a timeout of 0 means a single look, followed by one sleep of 25 ms if
// nothing matched. `search` is a copy, so resetting `found` leaves the caller's untouched.
HWND WaitFor(Search search, int timeoutMs) {
  // The tick count wraps after about 49.7 days, which the signed difference below survives.
  // Started at 0xFFFFFF00 with 1000 ms, the deadline wraps to 744; at tick 16 the difference is
  // 728 ms, still to wait.
  DWORD deadline = GetTickCount() + timeoutMs;
  do {
    search.found = nullptr;
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(25);
  } while (static_cast<int>(deadline - GetTickCount()) > 0);
  return nullptr;
}

// The window's status line names a folder and its progress bar is shown, filled in part. The status
// is read as the system holds it, without a message to the busy window.
bool IsRemovalUnderWay(HWND bar, HWND status) {
  if (!IsWindowVisible(bar)) return false;
  wchar_t text[1024];
  const int length = InternalGetWindowText(status, text, 1024);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix test
  // and the folder's name may follow.
  if (Narrow(std::wstring(text, length > 0 ? length : 0)).rfind(kFolderStatus, 0) != 0) return false;
  DWORD_PTR position = 0, range = 0;
  // Each message gives up after 1000 ms, and a failure counts as not under way. PBM_GETRANGE with
  // FALSE returns the upper limit: with a limit of 100, position 40 passes, while 0 and 100 do
  // not.
  return SendMessageTimeoutA(bar, 0x0408 /* PBM_GETPOS */, 0, 0, SMTO_NORMAL, 1000, &position) &&
         SendMessageTimeoutA(bar, 0x0407 /* PBM_GETRANGE */, FALSE, 0, SMTO_NORMAL, 1000, &range) && position > 0 &&
         position < range;
}

}  // namespace

HWND WaitForMainWindow(DWORD pid, DWORD excludedPid, int timeoutMs) {
  return WaitFor(Search{"Uninstall", pid, excludedPid, Search::MainWindow, nullptr}, timeoutMs);
}

HWND WaitForDialog(const std::string& caption, DWORD pid, int timeoutMs) {
  return WaitFor(Search{caption, pid, 0, Search::Dialog, nullptr}, timeoutMs);
}

// Sends WM_GETTEXT itself because GetWindowText does not fetch the text of a control in another
// process. The call blocks until the window's thread answers.
std::string Text(HWND window) {
  int length = static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  // One element more for the NUL. The reported length may exceed the real one, so the string is
  // cut to what was copied.
  std::wstring text(length + 1, L'\0');
  int copied = static_cast<int>(SendMessageW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0])));
  text.resize(copied > 0 ? copied : 0);
  return Narrow(text);
}

DWORD ProcessOf(HWND window) {
  // Stays 0 when the window no longer exists.
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

// Visits direct children only, each call going on after the previous child. The text must match in
// full, ampersand included, so a button is asked for as "&Yes".
HWND FindChild(HWND parent, const std::string& windowClass, const std::string& text) {
  for (HWND child = FindWindowExA(parent, nullptr, windowClass.c_str(), nullptr); child;
       child = FindWindowExA(parent, child, windowClass.c_str(), nullptr))
    if (text.empty() || Text(child) == text) return child;
  return nullptr;
}

// What a click on an enabled button sends its parent. BM_CLICK itself is not used: under Wine it can
// be lost while the button's window is still becoming active.
bool Click(HWND button) {
  // The parent is tested too, because a window is disabled while its modal dialog is up and a user
  // could not press its buttons then.
  if (!IsWindowVisible(button) || !IsWindowEnabled(button) || !IsWindowEnabled(GetParent(button))) return false;
  WPARAM command = MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED);
  // Posted, not sent: a handler that opens a modal dialog would hold a sent message until that
  // dialog closes. True means only that the message was queued.
  return PostMessageA(GetParent(button), WM_COMMAND, command, reinterpret_cast<LPARAM>(button)) != 0;
}

bool ClickButton(HWND parent, const std::string& text) {
  HWND button = FindChild(parent, "Button", text);
  return button && Click(button);
}

// A null window counts as not visible, so WaitUntilHidden returns true for it at once and
// WaitUntilShown returns false.
bool IsVisible(HWND window) { return window && IsWindowVisible(window); }

bool WaitUntilHidden(HWND window, int timeoutMs) {
  DWORD deadline = GetTickCount() + timeoutMs;
  while (IsVisible(window)) {
    if (static_cast<int>(deadline - GetTickCount()) <= 0) return false;
    Sleep(10);
  }
  return true;
}

bool WaitUntilShown(HWND window, int timeoutMs) {
  DWORD deadline = GetTickCount() + timeoutMs;
  while (!IsVisible(window)) {
    // A destroyed window can no longer appear, so the wait ends early instead of using up the
    // timeout.
    if (!IsWindow(window) || static_cast<int>(deadline - GetTickCount()) <= 0) return false;
    Sleep(10);
  }
  return true;
}

std::vector<std::string> ListItems(HWND listBox) {
  std::vector<std::string> items;
  // LB_ERR is -1, so a failed count skips the loop. A failed item is added as an empty string,
  // which keeps the positions in line with the list box.
  int count = static_cast<int>(SendMessageW(listBox, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    int length = static_cast<int>(SendMessageW(listBox, LB_GETTEXTLEN, i, 0));
    std::wstring item(length + 1, L'\0');
    int copied = static_cast<int>(SendMessageW(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&item[0])));
    item.resize(copied > 0 ? copied : 0);
    items.push_back(Narrow(item));
  }
  return items;
}

HWND ErrorListOf(HWND mainWindow) {
  // By its name, as a screen reader finds it: its place changes while the window lays it out.
  if (HWND named = FindChild(mainWindow, "ListBox", "Errors")) return named;
  RECT client = {};
  GetClientRect(mainWindow, &client);
  for (HWND list = FindWindowExA(mainWindow, nullptr, "ListBox", nullptr); list;
       list = FindWindowExA(mainWindow, list, "ListBox", nullptr)) {
    RECT area = {};
    GetWindowRect(list, &area);
    // A null source window means screen coordinates; the rectangle is converted as two points into
    // the main window's client area, where it can be compared with `client`.
    MapWindowPoints(nullptr, mainWindow, reinterpret_cast<POINT*>(&area), 2);
    // In a client area 600 wide, a list from 0,0 to 600,200 matches and one that starts at 300
    // does not.
    if (area.left == 0 && area.top == 0 && area.right == client.right) return list;
  }
  return nullptr;
}

std::string DialogText(HWND dialog) {
  for (HWND child = FindWindowExA(dialog, nullptr, "Static", nullptr); child;
       child = FindWindowExA(dialog, child, "Static", nullptr)) {
    std::string text = Text(child);
    if (!text.empty()) return text;  // message boxes also hold an icon without text
  }
  return std::string();
}

bool Answer(const std::string& caption, const std::string& button, std::string* text, DWORD pid, int timeoutMs) {
  HWND dialog = WaitForDialog(caption, pid, timeoutMs);
  if (!dialog) return false;
  // Read before the click, since the dialog may be gone after it.
  if (text) *text = DialogText(dialog);
  return ClickButton(dialog, button);
}

Process::Process(const std::string& exe, const std::string& arguments) {
  // With the argument /s, C:\a b\x.exe gives "C:\a b\x.exe" /s; without arguments no blank is
  // added at the end.
  Start(exe, "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments));
}

Process::Process(const std::string& exe, const Verbatim& commandLine) { Start(exe, commandLine.commandLine); }

// The ANSI calls start a program through the wide ones, converting as here.
void Process::Start(const std::string& exe, const std::string& commandLine) {
  Start(ansitext::Wide(exe), ansitext::Wide(commandLine));
}

Process::Process(const std::wstring& exe, const std::wstring& commandLine) { Start(exe, commandLine); }

void Process::Start(const std::wstring& exe, const std::wstring& commandLine) {
  // CreateProcessW may write to its command line, so it gets a writable copy ended by a NUL.
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // On failure `handle_` stays empty and `id_` stays 0; callers learn of it from Started.
  if (CreateProcessW(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    const toolkit::UniqueHandle thread(process.hThread);
    handle_.reset(process.hProcess);
    id_ = process.dwProcessId;
  }
}

Process::~Process() {
  if (!handle_) return;
  // A wait of 0 ms times out only while the process runs. TerminateProcess returns before the
  // process is gone, hence the second wait of up to 5 seconds.
  if (WaitForSingleObject(handle_.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(handle_.get(), 1);
    WaitForSingleObject(handle_.get(), 5000);
  }
}

bool Process::WaitForExit(int timeoutMs) {
  // False for a process that never started as well as for a timeout.
  return handle_ && WaitForSingleObject(handle_.get(), timeoutMs) == WAIT_OBJECT_0;
}

namespace {

// The ids of the processes now running that `wanted` accepts.
std::vector<DWORD> ProcessesWhere(const std::function<bool(const PROCESSENTRY32&)>& wanted) {
  std::vector<DWORD> pids;
  const toolkit::UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return pids;
  PROCESSENTRY32 entry = {};
  // Process32First fails unless the structure's size is filled in.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry))
    if (wanted(entry)) pids.push_back(entry.th32ProcessID);
  return pids;
}

}  // namespace

// The parent's id stays recorded after the parent has ended, so children of a finished process are
// found too. The second test leaves out an entry listed as its own parent, as the idle process
// with id 0 is.
std::vector<DWORD> ChildrenOf(DWORD pid) {
  return ProcessesWhere(
      [pid](const PROCESSENTRY32& entry) { return entry.th32ParentProcessID == pid && entry.th32ProcessID != pid; });
}

DWORD Process::ExitCode() const {
  // Also what a process that never started reports.
  DWORD code = STILL_ACTIVE;
  if (handle_) GetExitCodeProcess(handle_.get(), &code);
  return code;
}

bool WaitForProcessOf(HWND window, int timeoutMs) {
  const toolkit::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, ProcessOf(window)));
  // A process that cannot be opened counts as ended; its id may already have gone along with the
  // window.
  if (!process) return true;
  return WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0;
}

std::string UninstallExe() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string self(path, length);
  // C:\t\run.exe gives C:\t\Uninstall.exe. Without a backslash npos + 1 wraps to 0, which leaves
  // the bare name.
  return self.substr(0, self.find_last_of('\\') + 1) + "Uninstall.exe";
}

Uninstallation UninstallAsUser(const std::string& program, const std::string& reportAnswer,
                               const StateObserver& onState, const std::string& commandLine) {
  auto notify = [&](const char* state, const std::vector<HWND>& windows) {
    if (onState) onState(state, windows);
  };
  // Fields still at their defaults on return show how far the run got. `first` is ended on return
  // if it still runs, but the copy is not.
  Uninstallation run;
  Process first(program, Verbatim{commandLine.empty() ? program : commandLine});
  if (!first.Started()) return run;
  HWND question = WaitForMainWindow(first.Id());
  if (!question) return run;
  notify("question", {question});
  if (!ClickButton(question, "&Yes")) return run;
  HWND confirmation = WaitForDialog("Confirm", first.Id());
  if (!confirmation) return run;
  notify("confirmation", {question, confirmation});
  run.asked = ClickButton(confirmation, "&Yes");
  if (!run.asked) return run;

  // The copy's id is not known yet, so any process qualifies except the first, whose question
  // window has the same caption.
  HWND copy = WaitForMainWindow(0, first.Id());
  if (!copy) return run;
  run.copyPid = ProcessOf(copy);
  // The copy hides its buttons when its window first activates, just after it appears.
  run.copyRanByItself = WaitUntilHidden(FindChild(copy, "Button", "&Yes"));
  // The removal under way: its status names a folder and its bar is part filled; not waited for
  // where the report comes first.
  HWND bar = FindWindowExA(copy, nullptr, "msctls_progress32", nullptr);
  HWND status = FindWindowExA(copy, nullptr, "Static", nullptr);
  auto reportUp = [&run] { return WaitForDialog("Information", run.copyPid, 0) != nullptr; };
  // Ends when the removal or the report is seen or after 20 seconds; without a progress bar it is
  // skipped.
  for (DWORD deadline = GetTickCount() + kPatience;
       bar && !reportUp() && static_cast<int>(deadline - GetTickCount()) > 0; Sleep(10)) {
    if (IsRemovalUnderWay(bar, status)) {
      notify("removal", {copy});
      // Still under way once the window's state has been seen: what was seen was the removal.
      run.removalSeenUnderWay = IsWindowVisible(bar) && !reportUp();
      break;
    }
  }
  // The first process waits for the copy's outcome, which the copy tells before its report, and
  // ends with it.
  run.firstEnded = first.WaitForExit(10 * kPatience);
  if (run.firstEnded) notify("first-ended", {});
  // Still STILL_ACTIVE if the wait above timed out.
  run.firstExitCode = first.ExitCode();
  HWND report = WaitForDialog("Information", run.copyPid, 10 * kPatience);
  if (!report) return run;
  run.report = DialogText(report);
  notify("report", {copy, report});
  if (!ClickButton(report, reportAnswer)) return run;
  if (reportAnswer == "&Yes") {
    HWND list = ErrorListOf(copy);
    // Fails at once if no list was found, and then "&Close" is not pressed either.
    if (WaitUntilShown(list)) {
      run.errorList = ListItems(list);
      notify("errors", {copy});
      // Maximised, the list shows its long lines whole.
      PostMessageA(copy, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      // Gives the posted command about 5 seconds; if the window is not maximised by then, only the
      // notification is left out.
      for (int i = 0; i < 500 && !IsZoomed(copy); ++i) Sleep(10);
      if (IsZoomed(copy)) notify("errors-maximised", {copy});
      ClickButton(copy, "&Close");
    }
  }
  run.copyEnded = WaitForProcessOf(copy);
  return run;
}

namespace {

// Must be in lower case, because IsUninstallerName lowers the name before it compares.
const char* const kUninstallerNames[] = {"uninstall.exe", "uninst.exe", "tmpkelbry316.exe"};

// Lowers only A to Z, whatever the locale, and compares whole names: UNINST.EXE matches,
// uninstall2.exe does not.
bool IsUninstallerName(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* known : kUninstallerNames)
    if (name == known) return true;
  return false;
}

// `pids` is taken afresh for each round, while `seen` points to the run's list and gathers
// captions across the rounds.
struct VisibleSearch {
  std::vector<DWORD> pids;
  std::vector<std::string>* seen;
};

// Returns TRUE throughout so that all top-level windows are visited. A window that stays open is
// noted again in each round.
BOOL CALLBACK NoteVisible(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<VisibleSearch*>(parameter);
  if (!IsWindowVisible(window)) return TRUE;
  const DWORD owner = ProcessOf(window);
  for (DWORD pid : search->pids)
    if (pid == owner) search->seen->push_back(Caption(window));
  return TRUE;
}

}  // namespace

std::vector<DWORD> UninstallerProcesses() {
  return ProcessesWhere([](const PROCESSENTRY32& entry) {
    // The calling program may bear one of these names itself and must not be counted.
    return IsUninstallerName(entry.szExeFile) && entry.th32ProcessID != GetCurrentProcessId();
  });
}

namespace {

DeploymentRun WaitAsDeploymentTool(Process& first, const std::function<void()>& atEnd,
                                   const std::function<void(const DeploymentRun&)>& whileRunning, int timeoutMs) {
  DeploymentRun run;
  run.started = first.Started();
  if (!run.started) return run;
  run.firstPid = first.Id();
  const DWORD deadline = GetTickCount() + timeoutMs;
  while (!run.ended && static_cast<int>(deadline - GetTickCount()) > 0) {
    // The 5 ms wait also paces the loop.
    run.ended = first.WaitForExit(5);
    if (run.ended && atEnd) atEnd();
    // Done in the round that saw the end as well, so windows visible just after it are still
    // noted.
    VisibleSearch search{UninstallerProcesses(), &run.visibleWindows};
    EnumWindows(NoteVisible, reinterpret_cast<LPARAM>(&search));
    if (!run.ended && whileRunning) whileRunning(run);
  }
  run.exitCode = first.ExitCode();
  return run;
}

}  // namespace

DeploymentRun RunAsDeploymentTool(const std::string& program, const std::string& commandLine,
                                  const std::function<void()>& atEnd,
                                  const std::function<void(const DeploymentRun&)>& whileRunning, int timeoutMs) {
  // Lives until this function returns, so a process that outlasted the timeout is ended after its
  // run has been recorded.
  Process first(program, Verbatim{commandLine});
  return WaitAsDeploymentTool(first, atEnd, whileRunning, timeoutMs);
}

DeploymentRun RunAsDeploymentTool(const std::wstring& program, const std::wstring& commandLine,
                                  const std::function<void()>& atEnd) {
  Process first(program, commandLine);
  return WaitAsDeploymentTool(first, atEnd, {}, 10 * kPatience);
}

void EndLeftoverUninstallers() {
  // Each round ends the owner of one window, at most ten in all. The zero timeouts make each
  // search a single look.
  for (int ended = 0; ended < 10; ++ended) {
    HWND window = WaitForMainWindow(0, 0, 0);
    if (!window) window = WaitForDialog("Information", 0, 0);
    if (!window) return;
    const toolkit::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, ProcessOf(window)));
    // The next round would find the same window again, so there is no use going on.
    if (!process) return;
    TerminateProcess(process.get(), 1);
    // Lets the process and its window go before the next round searches.
    WaitForSingleObject(process.get(), 5000);
  }
}

void DisplayDpi::Set(DWORD dpi) {
  HKEY created = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created,
                      nullptr) != ERROR_SUCCESS)
    return;
  const toolkit::UniqueKey desktop(created);
  RegSetValueExA(desktop.get(), "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
}

}  // namespace driver
