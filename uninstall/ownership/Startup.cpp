/*
 * Looks SetDefaultDllDirectories up at run time instead of importing it, so the program still
 * loads where kernel32 has no such export.
 */
#include "Startup.h"

namespace ownership {

namespace {

const DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

}  // namespace

bool RestrictDllSearchToSystemFolder(HMODULE kernel) {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  if (!kernel) return false;
  // Going through void* avoids compiler warnings about mismatched function types.
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  return setDefault && setDefault(kSearchSystem32);
}

}  // namespace ownership
