// Entry of Uninstall.exe: restricts where DLLs load from, then runs the uninstaller's window.
#include <windows.h>

#include <commctrl.h>

#include "Application.h"
#include "Files.h"
#include "Handles.h"
#include "pathrules.h"
#include "uTavelinUninstall.h"

namespace {

// The program may run from a folder that others can write to; no DLL is taken from there.
void RestrictDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (!setDefault || !setDefault(kSearchSystem32)) SetDllDirectoryA("");
}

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

// The identity of a file: its volume and its file index. Folders and missing files have none.
bool FileIdentity(HANDLE file, BY_HANDLE_FILE_INFORMATION& identity) {
  return file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &identity);
}

// The running program's own file, however the path names it: long or short names, any case,
// relative to the current folder. Decided by the file's identity, as the file system sees it.
bool IsOwnProgramFile(const std::string& path) {
  static BY_HANDLE_FILE_INFORMATION self = {};
  static bool selfKnown = [] {
    toolkit::UniqueHandle file(CreateFileW(toolkit::ModuleFileName().c_str(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
    return FileIdentity(file.get(), self);
  }();
  if (!selfKnown) return false;
  toolkit::UniqueHandle file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION other = {};
  return FileIdentity(file.get(), other) && other.dwVolumeSerialNumber == self.dwVolumeSerialNumber &&
         other.nFileIndexHigh == self.nFileIndexHigh && other.nFileIndexLow == self.nFileIndexLow;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictDllSearchToSystemFolder();
  TrustOnlyAdministratorsLinks();
  // Themed buttons and lists, as the manifest asks for Common Controls 6.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  toolkit::TApplication& application = toolkit::Application();
  application.Title = "Uninstall";
  application.Guard([&] {
    // The program's one window, owned here while the message loop runs.
    TfrmUnTavelin frmUnTavelin(pathrules::ProgramArguments(GetCommandLineA(), IsOwnProgramFile));
    application.Run(frmUnTavelin);
  });
  return 0;
}
