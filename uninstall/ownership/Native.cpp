#include "ownership/Native.h"

namespace ownership {

namespace {

template <typename Function>
Function Entry(HMODULE module, const char* name) {
  // Going through void* avoids compiler warnings about casting between unlike function types; a
  // name not found stays null.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

NtdllCalls LookUp() {
  // Takes no reference on the module, so there is none to release.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  NtdllCalls calls;
  if (!ntdll) return calls;
  calls.queryInformationFile = Entry<NativeQueryFileFn>(ntdll, "NtQueryInformationFile");
  calls.queryVolumeInformationFile = Entry<NativeQueryFileFn>(ntdll, "NtQueryVolumeInformationFile");
  calls.queryObject = Entry<NativeQueryObjectFn>(ntdll, "NtQueryObject");
  calls.createFile = Entry<NativeCreateFileFn>(ntdll, "NtCreateFile");
  calls.queryVirtualMemory = Entry<NativeQueryMemoryFn>(ntdll, "NtQueryVirtualMemory");
  calls.isWine = GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return calls;
}

}  // namespace

const NtdllCalls& Ntdll() {
  // Initialized once even if several threads arrive together; later calls only read it.
  static const NtdllCalls calls = LookUp();
  return calls;
}

}  // namespace ownership
