// A DLL that says when it is loaded: on attach it writes "<its own path>.loaded", holding the path
// of the program that loaded it. The planting tests
// place it under the names of system DLLs where a program might pick it up from its own folder.
#include <windows.h>

#include <string>

#include "toolkit/base/Handles.h"

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 16] = L"";
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  const std::wstring marker = std::wstring(path) + L".loaded";
  const toolkit::UniqueFile file(
      CreateFileW(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (file) {
    // Which program loaded it, to tell from the marker.
    char program[MAX_PATH] = "";
    const DWORD programLength = GetModuleFileNameA(nullptr, program, MAX_PATH);
    DWORD written = 0;
    WriteFile(file.get(), program, programLength, &written, nullptr);
  }
  return TRUE;
}
