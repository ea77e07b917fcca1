// Entry of Uninstall.exe: restricts where DLLs load from, reads the command line once into the run's
// request, and runs it through the engine with its face: the window, or where the request asks for
// none, the face that shows nothing. The run's outcome is the exit code.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "faces/Screen.h"
#include "faces/SilentRun.h"
#include "faces/uTavelinUninstall.h"
#include "logtext/LogText.h"
#include "ownership/FileRules.h"
#include "ownership/Ownership.h"
#include "removal/ErrorLog.h"
#include "removal/Run.h"
#include "removal/RunLog.h"
#include "request/Request.h"
#include "startup/Startup.h"
#include "toolkit/base/Files.h"
#include "toolkit/window/Application.h"

namespace {

// Texts between UTF-16 and UTF-8, which holds every character: the command line is split in UTF-8.
std::string Utf8Of(const std::wstring& text) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], length, nullptr, nullptr);
  return utf8;
}

std::wstring WideOfUtf8(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

// An argument the code page cannot hold exactly names nothing: each character it lacks becomes
// "?", which no file name may hold (Windows' own ANSI form would give "O" for an omega, another
// file's name). Right after two separators it becomes "*", so that it never forms the "\\?\" prefix.
std::string ArgumentText(const std::wstring& argument) {
  if (const std::optional<std::string> exact = toolkit::ExactlyNarrowed(argument)) return *exact;
  std::string text;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const std::size_t units = IS_HIGH_SURROGATE(argument[i]) && i + 1 < argument.size() ? 2 : 1;
    const std::optional<std::string> character = toolkit::ExactlyNarrowed(argument.substr(i, units));
    i += units - 1;
    if (character) {
      text += *character;
    } else {
      const auto slash = [](char c) { return c == '\\' || c == '/'; };
      const bool afterTwoSeparators = text.size() >= 2 && slash(text[text.size() - 2]) && slash(text.back());
      text += afterTwoSeparators ? '*' : '?';
    }
  }
  return text;
}

// The process's arguments, from its command line as the system holds it, in UTF-16: read once, at
// the start. The program's own name is found and the line split on the UTF-8 form (whose bytes
// outside ASCII are never blanks, quotes or separators, as the ANSI form's may be), then each
// argument is converted to the code page only where exact.
std::vector<std::string> ArgumentsOf(const std::wstring& commandLine) {
  const std::vector<std::string> words = request::ProgramArguments(
      Utf8Of(commandLine), [](const std::string& front) { return ownership::IsOwnProgramFile(WideOfUtf8(front)); });
  std::vector<std::string> arguments(words.size());
  std::transform(words.begin(), words.end(), arguments.begin(),
                 [](const std::string& word) { return ArgumentText(WideOfUtf8(word)); });
  return arguments;
}

// The window's run: the controls' library is loaded only here, never by a run that shows nothing.
int RunWithWindow(const request::Request& request, ownership::DeletionRoad road) {
  // Themed buttons and lists, as the manifest asks for Common Controls 6.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  toolkit::TApplication& application = toolkit::Application();
  application.Title = kUninstallTitle;
  int exitCode = request::exitcode::kFatal;
  application.Guard([&] {
    // The program's one window, owned here while the run and then the window last.
    TfrmUnTavelin frmUnTavelin(request);
    exitCode = removal::Run(request, road, frmUnTavelin).exitCode;
    frmUnTavelin.ShowUntilClosed();
  });
  return exitCode;
}

const char kNobodyToAsk[] =
    "Nobody can see this program's question here (no visible window station, or Wine's null display "
    "driver): start it with /S to remove the series without asking. Nothing was removed.";
const char kAnotherRun[] = "Another start of the uninstaller is running. Nothing was done.";
const char kNoAdministrator[] =
    "This program needs administrator rights to remove the Tav\xE9lin Edu Series. Nothing was removed.";

// A bare "/LOG": a log with a dated name in the temporary folder of the account that runs it.
std::string DatedLogPath() {
  char folder[MAX_PATH + 1] = "";
  const DWORD length = GetTempPathA(sizeof folder, folder);
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  const std::string name =
      logtext::DatedLogName({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond});
  return (length && length < sizeof folder ? std::string(folder, length) : std::string("C:\\")) + name;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The program may run from a folder that others can write to: no DLL is taken from there, and
  // where the system cannot promise that, the program shows nothing and removes nothing.
  if (!removal::RestrictDllSearchOrLogWhy(GetModuleHandleA("kernel32.dll"))) return request::exitcode::kFatal;
  // Read once, now, before anything changes the working folder: every part of the run is handed it.
  request::Request request = request::ReadRequest(ArgumentsOf(GetCommandLineW()), ownership::FullPathName);
  if (request.datedLog) request.logPath = DatedLogPath();
  const bool asks = request.face == request::Face::Window;
  if (request.role != request::Role::Usage) {
    // Without administrator rights nothing can be removed: said at once, before the question.
    if (!startup::RunsWithAdministratorRights()) {
      removal::NoteEndedBeforeTheRun(request.logPath, kNoAdministrator, request::exitcode::kNotElevated, !asks);
      if (asks) MessageBoxA(nullptr, kNoAdministrator, kUninstallTitle, MB_OK | MB_ICONERROR);
      return request::exitcode::kNotElevated;
    }
    // Two starts at once (a double double-click, two tools): the second does nothing else.
    static startup::OneRunAtATime oneRun;
    if (request.role == request::Role::FirstPhase && oneRun.AnotherRuns()) {
      removal::NoteEndedBeforeTheRun(request.logPath, kAnotherRun, request::exitcode::kAnotherRunning, false,
                                     removal::RunLog::Start::Continuing);
      faces::BringOtherRunForward();
      return request::exitcode::kAnotherRunning;
    }
    // A question nobody can see would wait for ever: the run ends at once, declined.
    if (request.role == request::Role::FirstPhase && asks && !faces::WindowsCanBeSeen()) {
      removal::NoteEndedBeforeTheRun(request.logPath, kNobodyToAsk, request::exitcode::kDeclined, true);
      return request::exitcode::kDeclined;
    }
  }
  // Held from here to the process's end: what the copy is made of is this very program. Where it
  // cannot be held, no copy is made.
  startup::HoldOwnProgramFile();
  startup::TrustOnlyAdministratorsLinks();
  // A plan makes no copy; held, the program file would look as if something kept it.
  if (request.role == request::Role::Plan) startup::ReleaseOwnProgramFile();
  const ownership::DeletionRoad road = ownership::RoadThisSystemNeeds();
  if (!silent::ShowsNoWindow(request)) return RunWithWindow(request, road);
  silent::TSilentFace face;
  return removal::Run(request, road, face).exitCode;
}
