#include "startup/Startup.h"

#include <aclapi.h>
#include <sddl.h>

#include <utility>
#include <vector>

#include "ownership/FileRules.h"
#include "ownership/Native.h"
#include "toolkit/base/Handles.h"

namespace startup {

// The ownership rules this layer works with.
using ownership::FileFacts;
using ownership::ModuleFileName;
using ownership::NativeAttributes;
using ownership::NativeName;
using ownership::NativeStatus;
using ownership::Ntdll;
using ownership::NtdllCalls;
using ownership::ReadAll;
using ownership::ReadFileFacts;
using ownership::VolumeSerialOf;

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

}  // namespace startup

namespace startup {

namespace {

const char kOneRunName[] = "Global\\Tavelin Edu Series Uninstall";
// Owned by the Administrators group; full access for SYSTEM and Administrators only.
const char kOneRunSecurity[] = "O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)";
bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE known[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof known;
  return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

// Whether a kernel object belongs to the machine: owned by the Administrators group or SYSTEM.
bool OwnedByTheMachine(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  const toolkit::UniqueLocal<void> owned(descriptor);
  return owner && (IsWellKnown(owner, WinBuiltinAdministratorsSid) || IsWellKnown(owner, WinLocalSystemSid));
}

}  // namespace

bool RunsWithAdministratorRights() {
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  BOOL member = FALSE;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) return true;
  return !CheckTokenMembership(nullptr, administrators, &member) || member;
}

// Never through a private namespace: Wine 8 aborts the process in CreatePrivateNamespaceW. The
// owner of an object that exists already tells whose it is.
OneRunAtATime::OneRunAtATime() {
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kOneRunSecurity, SDDL_REVISION_1, &made, nullptr))
    made = nullptr;
  const toolkit::UniqueLocal<void> descriptor(made);
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.get(), FALSE};
  HANDLE mutex = CreateMutexA(descriptor ? &attributes : nullptr, FALSE, kOneRunName);
  const bool existed = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
  object_.reset(mutex);
  if (object_ && existed && OwnedByTheMachine(object_.get())) anotherRuns_ = true;
  // Someone else's object (or none at all) says nothing about another run.
  if (object_ && existed && !anotherRuns_) object_.reset();
}

}  // namespace startup
