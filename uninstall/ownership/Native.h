// The native calls of ntdll that the file rules and the copy's folder use, looked up in one place,
// once: every NT system has them. Each entry is null where the system lacks it, and the callers then
// take the documented Win32 calls instead or make nothing.
#pragma once

#include <windows.h>

namespace ownership {

struct NativeStatus {
  union {
    LONG status;
    PVOID pointer;
  };
  ULONG_PTR information;
};
struct NativeName {
  USHORT length, maximumLength;
  PWSTR buffer;
};
struct NativeAttributes {
  ULONG length;
  HANDLE root;
  NativeName* name;
  ULONG attributes;
  PVOID securityDescriptor;
  PVOID securityQualityOfService;
};

// NtQueryInformationFile and NtQueryVolumeInformationFile: handle, status, buffer, its size, class.
using NativeQueryFileFn = LONG(WINAPI*)(HANDLE, NativeStatus*, PVOID, ULONG, int);
// NtQueryObject: handle, class, buffer, its size, size needed.
using NativeQueryObjectFn = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
// NtCreateFile.
using NativeCreateFileFn = LONG(WINAPI*)(PHANDLE, ACCESS_MASK, NativeAttributes*, NativeStatus*, PLARGE_INTEGER, ULONG,
                                         ULONG, ULONG, ULONG, PVOID, ULONG);

// NtQueryVirtualMemory: process, address, class, buffer, its size, size answered.
using NativeQueryMemoryFn = LONG(WINAPI*)(HANDLE, PVOID, int, PVOID, SIZE_T, PSIZE_T);

struct NtdllCalls {
  NativeQueryFileFn queryInformationFile = nullptr;
  NativeQueryFileFn queryVolumeInformationFile = nullptr;
  NativeQueryObjectFn queryObject = nullptr;
  NativeCreateFileFn createFile = nullptr;
  NativeQueryMemoryFn queryVirtualMemory = nullptr;
  bool isWine = false;  // only Wine names its version in ntdll
};

const NtdllCalls& Ntdll();

}  // namespace ownership
