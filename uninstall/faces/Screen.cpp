#include "faces/Screen.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "faces/uTavelinUninstall.h"
#include "toolkit/base/Handles.h"
#include "toolkit/window/Forms.h"

namespace faces {

namespace {

const char kWineDriversKey[] = "Software\\Wine\\Drivers";
const char kWineGraphics[] = "Graphics";
const char kNullDriver[] = "null";

bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// Wine's graphics driver setting names the null driver first: its windows are seen by nobody.
bool WineDrawsForNobody() {
  char value[256] = "";
  DWORD size = sizeof value - 1, type = 0;
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kWineDriversKey, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) return false;
  const toolkit::UniqueKey key(raw);
  if (RegQueryValueExA(key.get(), kWineGraphics, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  std::string first(value, strnlen(value, size));
  const std::string::size_type comma = first.find(',');
  if (comma != std::string::npos) first.resize(comma);
  return lstrcmpiA(first.c_str(), kNullDriver) == 0;
}

struct OtherRunsWindow {
  DWORD self;
  HWND found;
};

// The uninstaller's visible main window in another process.
BOOL CALLBACK FindOtherRunsWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<OtherRunsWindow*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char caption[32] = "", windowClass[32] = "";
  GetWindowTextA(window, caption, sizeof caption);
  GetClassNameA(window, windowClass, sizeof windowClass);
  if (process == search->self || !IsWindowVisible(window) || lstrcmpA(caption, kUninstallTitle) != 0 ||
      lstrcmpA(windowClass, toolkit::kFormClass) != 0)
    return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

bool WindowsCanBeSeen() {
  if (UnderWine()) return !WineDrawsForNobody();
  USEROBJECTFLAGS flags = {};
  HWINSTA station = GetProcessWindowStation();
  if (!station || !GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void BringOtherRunForward() {
  OtherRunsWindow search = {GetCurrentProcessId(), nullptr};
  EnumWindows(FindOtherRunsWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return;
  if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
  SetForegroundWindow(search.found);
}

}  // namespace faces
