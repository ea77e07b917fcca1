#include "startup/Startup.h"

#include <utility>
#include <vector>

#include "ownership/FileRules.h"
#include "ownership/Native.h"

namespace ownership {

namespace {

const DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
const int kMappedFileName = 2;             // MemoryMappedFilenameInformation
const ULONG kCaseInsensitive = 0x40;       // OBJ_CASE_INSENSITIVE
const ULONG kOpenExisting = 1;             // FILE_OPEN
const ULONG kNonDirectory = 0x40;          // FILE_NON_DIRECTORY_FILE
const ULONG kSynchronous = 0x20;           // FILE_SYNCHRONOUS_IO_NONALERT
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

toolkit::UniqueFile& HeldProgramFile() {
  static toolkit::UniqueFile held;
  return held;
}

// The file the running image was mapped from, opened for its attributes by the native name the
// system gives the mapping ("\Device\HarddiskVolume1\..." on Windows); none where it cannot tell.
toolkit::UniqueFile OpenRunningImage() {
  const NtdllCalls& ntdll = Ntdll();
  if (!ntdll.queryVirtualMemory || !ntdll.createFile) return toolkit::UniqueFile();
  std::vector<LONGLONG> buffer((sizeof(NativeName) + 32768 * sizeof(wchar_t)) / sizeof(LONGLONG) + 1);
  SIZE_T answered = 0;
  if (ntdll.queryVirtualMemory(GetCurrentProcess(), GetModuleHandleW(nullptr), kMappedFileName, buffer.data(),
                               buffer.size() * sizeof(LONGLONG), &answered) < 0)
    return toolkit::UniqueFile();
  NativeName* name = reinterpret_cast<NativeName*>(buffer.data());
  NativeAttributes object = {};
  object.length = sizeof object;
  object.name = name;
  object.attributes = kCaseInsensitive;
  NativeStatus status = {};
  HANDLE handle = nullptr;
  if (ntdll.createFile(&handle, FILE_READ_ATTRIBUTES | SYNCHRONIZE, &object, &status, nullptr, 0, kShareAll,
                       kOpenExisting, kNonDirectory | kSynchronous, nullptr, 0) < 0)
    return toolkit::UniqueFile();
  return toolkit::UniqueFile(handle);
}

}  // namespace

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

bool RestrictDllSearchToSystemFolder(HMODULE kernel) {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  if (!kernel) return false;
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  return setDefault && setDefault(kSearchSystem32);
}

bool IsRunningImage(HANDLE file) {
  const toolkit::UniqueFile image = OpenRunningImage();
  FileFacts running, opened;
  if (!toolkit::IsValid(image) || !ReadFileFacts(image.get(), running) || !ReadFileFacts(file, opened)) return false;
  const DWORD volume = VolumeSerialOf(file);
  return running.index == opened.index && volume != 0 && VolumeSerialOf(image.get()) == volume;
}

bool HoldOwnProgramFile() {
  toolkit::UniqueFile& held = HeldProgramFile();
  if (toolkit::IsValid(held)) return true;
  toolkit::UniqueFile file(CreateFileW(ModuleFileName().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!toolkit::IsValid(file) || !IsRunningImage(file.get())) return false;
  held = std::move(file);
  return true;
}

void ReleaseOwnProgramFile() { HeldProgramFile().reset(); }

void ShareOwnProgramFileForDeletion() {
  toolkit::UniqueFile& held = HeldProgramFile();
  if (!toolkit::IsValid(held)) return;
  toolkit::UniqueFile shared(ReOpenFile(held.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0));
  held = std::move(shared);
}

bool ReadOwnProgramFile(std::string& bytes) {
  const LARGE_INTEGER start = {};
  return HoldOwnProgramFile() && SetFilePointerEx(HeldProgramFile().get(), start, nullptr, FILE_BEGIN) &&
         ReadAll(HeldProgramFile().get(), bytes);
}

}  // namespace ownership
