// Entry of Uninstall.exe: restricts where DLLs load from, then runs the uninstaller: its window, or
// where the arguments ask for no window, the run alone; its exit code tells how the removal ended.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "faces/SilentRun.h"
#include "faces/uTavelinUninstall.h"
#include "ownership/FileRules.h"
#include "ownership/Ownership.h"
#include "pathrules/pathrules.h"
#include "removal/ErrorLog.h"
#include "removal/RunLog.h"
#include "request/Request.h"
#include "startup/Startup.h"
#include "toolkit/base/Files.h"
#include "toolkit/window/Application.h"
#include "toolkit/window/Dialogs.h"

namespace {

// Where the system offers it, the process does not follow links that a standard user made (a
// mitigation of Windows 10 and later); elsewhere the call is absent and nothing changes.
void TrustOnlyAdministratorsLinks() {
  struct RedirectionTrustPolicy {
    DWORD flags;  // bit 0: enforce
  };
  const int kRedirectionTrustPolicy = 16;  // ProcessRedirectionTrustPolicy
  using SetPolicyFn = BOOL(WINAPI*)(int, PVOID, SIZE_T);
  auto setPolicy = reinterpret_cast<SetPolicyFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetProcessMitigationPolicy")));
  RedirectionTrustPolicy policy = {1};
  if (setPolicy) setPolicy(kRedirectionTrustPolicy, &policy, sizeof policy);
}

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

// "/?": the usage text, shown only where a person is asked things (no silent switch); a silent or
// progress-only run, which nobody may be watching, shows nothing. It removes nothing either way, so
// its exit code is never the one of a removal: "invalid command line", as Windows Installer gives.
int ShowUsage(const request::Request& request) {
  if (request.face == request::Face::Window)
    toolkit::MessageDlg(request::UsageText(), toolkit::TMsgDlgType::Information, {toolkit::TMsgDlgBtn::OK});
  return request::exitcode::kBadCommandLine;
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
      pathrules::DatedLogName({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond});
  return (length && length < sizeof folder ? std::string(folder, length) : std::string("C:\\")) + name;
}

// The arguments the window reads, with the log path made absolute at the start in place of the
// "/LOG" the command line gave.
std::vector<std::string> WithLogPath(const std::vector<std::string>& arguments, const std::string& logPath) {
  std::vector<std::string> adjusted;
  for (const std::string& argument : arguments) {
    const bool logSwitch = argument.size() >= 4 && lstrcmpiA(argument.substr(0, 4).c_str(), "/LOG") == 0 &&
                           (argument.size() == 4 || argument[4] == '=');
    if (!logSwitch) adjusted.push_back(argument);
  }
  if (!logPath.empty()) adjusted.push_back("/LOG=" + logPath);
  return adjusted;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The program may run from a folder that others can write to: no DLL is taken from there, and
  // where the system cannot promise that, the program shows nothing and removes nothing.
  if (!removal::RestrictDllSearchOrLogWhy(GetModuleHandleA("kernel32.dll"))) return request::exitcode::kFatal;
  const std::vector<std::string> arguments = ArgumentsOf(GetCommandLineW());
  request::Request request = request::RequestFor(arguments);
  // A relative log path is taken from the folder the process was started in, now, before anything
  // changes the working folder: the copy, which starts elsewhere, is handed the absolute path.
  if (request.datedLog) request.logPath = DatedLogPath();
  if (!request.logPath.empty()) request.logPath = ownership::FullPathName(request.logPath);
  const bool asks = request.face == request::Face::Window;
  if (request.role != request::Role::Usage) {
    // Without administrator rights nothing can be removed: said at once, before the question.
    if (!ownership::RunsWithAdministratorRights()) {
      removal::NoteEndedBeforeTheRun(request.logPath, kNoAdministrator, request::exitcode::kNotElevated, !asks);
      if (asks) MessageBoxA(nullptr, kNoAdministrator, "Uninstall", MB_OK | MB_ICONERROR);
      return request::exitcode::kNotElevated;
    }
    // Two starts at once (a double double-click, two tools): the second does nothing else.
    static ownership::OneRunAtATime oneRun;
    if (request.role == request::Role::FirstPhase && oneRun.AnotherRuns()) {
      removal::NoteEndedBeforeTheRun(request.logPath, kAnotherRun, request::exitcode::kAnotherRunning, false,
                                     removal::RunLog::Start::Continuing);
      ownership::BringOtherRunForward();
      return request::exitcode::kAnotherRunning;
    }
    // A question nobody can see would wait for ever: the run ends at once, declined.
    if (request.role == request::Role::FirstPhase && asks && !ownership::WindowsCanBeSeen()) {
      removal::NoteEndedBeforeTheRun(request.logPath, kNobodyToAsk, request::exitcode::kDeclined, true);
      return request::exitcode::kDeclined;
    }
  }
  // Held from here to the process's end: what the copy is made of is this very program. Where it
  // cannot be held, no copy is made.
  ownership::HoldOwnProgramFile();
  TrustOnlyAdministratorsLinks();
  // Themed buttons and lists, as the manifest asks for Common Controls 6.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  toolkit::TApplication& application = toolkit::Application();
  application.Title = "Uninstall";
  if (request.role == request::Role::Usage) return ShowUsage(request);
  if (silent::ShowsNoWindow(request)) {
    silent::TSilentFace face;
    return silent::Run(request, ownership::RoadThisSystemNeeds(), face);
  }
  int exitCode = request::exitcode::kFatal;
  application.Guard([&] {
    // The program's one window, owned here while the message loop runs.
    TfrmUnTavelin frmUnTavelin(WithLogPath(arguments, request.logPath), ownership::RoadThisSystemNeeds());
    application.Run(frmUnTavelin);
    exitCode = frmUnTavelin.WaitForExitCode();
  });
  return exitCode;
}
