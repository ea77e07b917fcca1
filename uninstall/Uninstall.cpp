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
#include "removal/ErrorLog.h"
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

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The program may run from a folder that others can write to: no DLL is taken from there, and
  // where the system cannot promise that, the program shows nothing and removes nothing.
  if (!removal::RestrictDllSearchOrLogWhy(GetModuleHandleA("kernel32.dll"))) return request::exitcode::kFatal;
  // Held from here to the process's end: what the copy is made of is this very program. Where it
  // cannot be held, no copy is made.
  ownership::HoldOwnProgramFile();
  TrustOnlyAdministratorsLinks();
  // Themed buttons and lists, as the manifest asks for Common Controls 6.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  toolkit::TApplication& application = toolkit::Application();
  application.Title = "Uninstall";
  const std::vector<std::string> arguments = ArgumentsOf(GetCommandLineW());
  request::Request request = request::RequestFor(arguments);
  // A relative log path is taken from the folder the process was started in, now, before anything
  // changes the working folder: the copy, which starts elsewhere, is handed the absolute path.
  if (!request.logPath.empty()) request.logPath = ownership::FullPathName(request.logPath);
  if (request.role == request::Role::Usage) return ShowUsage(request);
  // A plan makes no copy; held, the program file would look as if something kept it.
  if (request.role == request::Role::Plan) ownership::ReleaseOwnProgramFile();
  if (silent::ShowsNoWindow(request)) {
    silent::TSilentFace face;
    return silent::Run(request, ownership::RoadThisSystemNeeds(), face);
  }
  int exitCode = request::exitcode::kFatal;
  application.Guard([&] {
    // The program's one window, owned here while the message loop runs.
    TfrmUnTavelin frmUnTavelin(arguments, ownership::RoadThisSystemNeeds());
    application.Run(frmUnTavelin);
    exitCode = frmUnTavelin.WaitForExitCode();
  });
  return exitCode;
}
