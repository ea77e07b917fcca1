#include "ownership/FileRules.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "ownership/Native.h"
#include "ownership/PrivateSecurity.h"
#include "pathrules/pathrules.h"
#include "toolkit/base/Files.h"
#include "toolkit/base/Handles.h"

namespace ownership {

using toolkit::UniqueFile;
using toolkit::Widened;

bool WriteAll(HANDLE file, const std::string& bytes, size_t* done) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  if (done) *done = 0;
  while (left > 0) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1u << 20));
    const bool ok = WriteFile(file, data, chunk, &written, nullptr) && written > 0;
    if (done) *done += written;
    if (!ok) return false;
    data += written;
    left -= written;
  }
  return true;
}

namespace {

// After a write that stopped short, the file ends with the last whole line that went through.
void CutToWholeLines(HANDLE file, const std::string& bytes, LONGLONG start, size_t done) {
  const std::string::size_type lineEnd = done >= 2 ? bytes.rfind("\r\n", done - 2) : std::string::npos;
  LARGE_INTEGER end = {};
  end.QuadPart = start + static_cast<LONGLONG>(lineEnd == std::string::npos ? 0 : lineEnd + 2);
  if (SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) SetEndOfFile(file);
}

// Calls a Win32 function of the "buffer, size -> length" kind until its answer fits.
template <typename Char, typename Query>
std::basic_string<Char> GrowingQuery(Query query) {
  std::vector<Char> buffer(MAX_PATH);
  while (true) {
    DWORD length = query(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::basic_string<Char>();
    if (length < buffer.size()) return std::basic_string<Char>(buffer.data(), length);
    buffer.resize(std::max<size_t>(length + 1, buffer.size() * 2));
  }
}

std::wstring WithoutPrefix(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0) return path.substr(4);
  return path;
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  return path;
}

// What the native queries behind the file calls answer.
struct BasicInformation {
  LARGE_INTEGER creation, lastAccess, lastWrite, change;
  ULONG attributes;
};
struct StandardInformation {
  LARGE_INTEGER allocation, endOfFile;
  ULONG links;
  BOOLEAN deletePending, directory;
};
const int kBasicInformation = 4;     // FileBasicInformation
const int kStandardInformation = 5;  // FileStandardInformation
const int kInternalInformation = 6;  // FileInternalInformation: the file ID

template <typename Information>
bool Query(HANDLE handle, int kind, Information& information) {
  NativeStatus status = {};
  return Ntdll().queryInformationFile(handle, &status, &information, sizeof information, kind) >= 0;
}

// What the file system says of the volume an open file lies on: FileFsVolumeInformation.
struct VolumeInformation {
  LARGE_INTEGER creation;
  ULONG serial;
  ULONG labelLength;
  BOOLEAN supportsObjects;
  WCHAR label[MAX_PATH];
};
const int kVolumeInformation = 1;                            // FileFsVolumeInformation
const LONG kBufferOverflow = static_cast<LONG>(0x80000005);  // the label cut short: the rest is there

// The full path of a path in either character width, with long names in place of short ones.
DWORD FullPathInto(const char* path, char* buffer, DWORD size) { return GetFullPathNameA(path, size, buffer, nullptr); }
DWORD FullPathInto(const wchar_t* path, wchar_t* buffer, DWORD size) {
  return GetFullPathNameW(path, size, buffer, nullptr);
}
DWORD LongPathInto(const char* path, char* buffer, DWORD size) { return GetLongPathNameA(path, buffer, size); }
DWORD LongPathInto(const wchar_t* path, wchar_t* buffer, DWORD size) { return GetLongPathNameW(path, buffer, size); }

template <typename Char>
std::basic_string<Char> LongFullPath(const std::basic_string<Char>& path) {
  if (path.empty()) return path;
  const std::basic_string<Char> full =
      GrowingQuery<Char>([&](Char* buffer, DWORD size) { return FullPathInto(path.c_str(), buffer, size); });
  // Only a path with a short 8.3 name (which holds a '~') differs from its long form; the long-name
  // lookup walks every component, so it is left out where it cannot change anything.
  if (full.empty() || full.find(Char('~')) == std::basic_string<Char>::npos) return full;
  const std::basic_string<Char> longName =
      GrowingQuery<Char>([&](Char* buffer, DWORD size) { return LongPathInto(full.c_str(), buffer, size); });
  return longName.empty() ? full : longName;
}

// Opened as itself: never through a link at its end, never a folder (no backup semantics).
UniqueFile OpenOwnFile(const std::wstring& path, DWORD access) {
  UniqueFile file(CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!IsValid(file) || !IsOnlyItself(file.get(), path)) return UniqueFile();
  return file;
}

}  // namespace

bool IsOnlyItself(HANDLE file, const std::wstring& path) {
  FileFacts facts;
  if (!ReadFileFacts(file, facts)) return false;
  if (facts.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (facts.links != 1) return false;
  const std::wstring finalPath = FinalPathOf(file);
  return !finalPath.empty() && SamePathText(finalPath, ComparablePath(path));
}

bool SetAttributesOf(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic = {};  // times of zero stay as they are
  basic.FileAttributes = attributes;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

std::wstring ObjectNameOf(HANDLE handle) {
  const NativeQueryObjectFn queryObject = Ntdll().queryObject;
  struct NameInformation {
    USHORT length, maximumLength;
    PWSTR buffer;
  };
  std::vector<char> buffer(4096);
  ULONG needed = 0;
  const int kObjectNameInformation = 1;
  if (!queryObject) return std::wstring();
  LONG status = queryObject(handle, kObjectNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
  if (status < 0 && needed > buffer.size()) {
    buffer.resize(needed);
    status = queryObject(handle, kObjectNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
  }
  if (status < 0) return std::wstring();
  const auto* name = reinterpret_cast<const NameInformation*>(buffer.data());
  return std::wstring(name->buffer, name->length / sizeof(wchar_t));
}

bool DeleteOwnFile(const std::wstring& path, bool clearAttributes) {
  UniqueFile file = OpenOwnFile(path, DELETE | FILE_WRITE_ATTRIBUTES);
  if (!IsValid(file)) return false;
  if (clearAttributes && !SetAttributesOf(file.get(), FILE_ATTRIBUTE_NORMAL)) return false;
  return DeleteOnClose(file.get());
}

bool DeleteOnClose(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool TOwnFile::Open() {
  if (IsValid(file_)) return true;
  if (pathrules::HoldsWildcard(path_)) return false;  // a name the code page could not hold exactly
  const std::wstring name = Widened(path_);
  // Never through a link: an existing name is opened as itself, a missing one is made anew (which
  // fails where a dangling link holds the name, instead of creating the file it points at).
  const DWORD access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  file_.reset(CreateFileW(name.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr));
  bool made = false;
  if (!IsValid(file_) && GetLastError() == ERROR_FILE_NOT_FOUND) {
    PrivateSecurity security(PrivateSecurity::Of::File);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.Descriptor(), FALSE};
    // Rules that cannot be made leave the file unmade rather than open to everyone. The file made
    // here may be deleted again through this handle, where its path turns out to lead elsewhere.
    if (rules_ == Rules::Inherited || attributes.lpSecurityDescriptor)
      file_.reset(CreateFileW(name.c_str(), access | DELETE, FILE_SHARE_READ,
                              rules_ == Rules::Private ? &attributes : nullptr, CREATE_NEW, flags, nullptr));
    made = IsValid(file_);
  }
  if (IsValid(file_) && IsOnlyItself(file_.get(), name)) return true;
  // Made through a link on its path (a linked folder): nothing of it stays where the link leads.
  if (made) DeleteOnClose(file_.get());
  file_.reset();
  return false;
}

bool TOwnFile::Replace(const std::string& bytes) {
  if (!Open()) return false;
  size_t done = 0;
  const bool written = SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(file_.get()) &&
                       WriteAll(file_.get(), bytes, &done);
  if (!written) {
    if (done > 0) CutToWholeLines(file_.get(), bytes, 0, done);
    Close();
  }
  return written;
}

// A write that does not go through whole (a full disk) is taken back, so that the file never ends in
// the middle of a line.
bool TOwnFile::Append(const std::string& bytes) {
  if (!IsValid(file_)) return false;
  LARGE_INTEGER end = {};
  const LARGE_INTEGER none = {};
  if (!SetFilePointerEx(file_.get(), none, &end, FILE_END)) {
    Close();
    return false;
  }
  size_t done = 0;
  if (WriteAll(file_.get(), bytes, &done)) return true;
  if (done > 0) CutToWholeLines(file_.get(), bytes, end.QuadPart, done);
  Close();
  return false;
}

bool ReadAll(HANDLE file, std::string& bytes) {
  bytes.clear();
  char chunk[65536];
  DWORD got = 0;
  while (true) {
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) return false;
    if (got == 0) return true;
    bytes.append(chunk, got);
  }
}

std::wstring ModuleFileName() {
  // A name that does not fit comes back cut to the buffer's size, which asks for a larger buffer.
  return GrowingQuery<wchar_t>([](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
}

bool ReadFileFacts(HANDLE handle, FileFacts& facts) {
  if (!Ntdll().queryInformationFile) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return false;
    facts.attributes = information.dwFileAttributes;
    facts.links = information.nNumberOfLinks;
    facts.index = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
  }
  BasicInformation basic;
  StandardInformation standard;
  LARGE_INTEGER index;
  if (!Query(handle, kBasicInformation, basic) || !Query(handle, kStandardInformation, standard) ||
      !Query(handle, kInternalInformation, index))
    return false;
  facts.attributes = basic.attributes;
  facts.links = standard.links;
  facts.index = static_cast<unsigned long long>(index.QuadPart);
  return true;
}

DWORD VolumeSerialOf(HANDLE handle) {
  if (!Ntdll().queryVolumeInformationFile) {
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileInformationByHandle(handle, &information) ? information.dwVolumeSerialNumber : 0;
  }
  VolumeInformation volume = {};
  NativeStatus status = {};
  const LONG result = Ntdll().queryVolumeInformationFile(handle, &status, &volume, sizeof volume, kVolumeInformation);
  return result >= 0 || result == kBufferOverflow ? volume.serial : 0;
}

std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path = GrowingQuery<wchar_t>([&](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  return WithoutTrailingSeparator(WithoutPrefix(path));
}

std::wstring ComparablePath(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  const std::wstring full = LongFullPath(path);
  return WithoutTrailingSeparator(WithoutPrefix(full.empty() ? path : full));
}

std::wstring FinalPathOf(const std::wstring& path) {
  // "C:" alone would name the drive's current folder.
  const bool driveAlone = path.size() == 2 && path[1] == L':';
  const UniqueFile opened(CreateFileW(driveAlone ? (path + L"\\").c_str() : path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return IsValid(opened) ? FinalPathOf(opened.get()) : std::wstring();
}

bool SamePathText(const std::wstring& a, const std::wstring& b) { return toolkit::CompareIgnoringCase(a, b) == 0; }

bool PathTextLess::operator()(const std::wstring& a, const std::wstring& b) const {
  return toolkit::CompareIgnoringCase(a, b) < 0;
}

bool LiesInside(const std::wstring& inner, const std::wstring& outer) {
  if (outer.empty() || inner.size() <= outer.size() + 1) return false;
  const bool separated = outer.back() == L'\\' || inner[outer.size()] == L'\\';
  return separated && SamePathText(inner.substr(0, outer.size()), outer);
}

std::string FullPathName(const std::string& path) { return LongFullPath(path); }

bool ReadIdentity(HANDLE handle, Identity& identity, DWORD& attributes) {
  FileFacts facts;
  if (!ReadFileFacts(handle, facts)) return false;
  attributes = facts.attributes;
  identity.index = facts.index;
  identity.finalPath = FinalPathOf(handle);
  identity.volume = VolumeSerialOf(handle);
  return true;
}

bool SameObject(const Identity& a, const Identity& b) {
  if (a.volume != 0 && a.volume == b.volume && a.index == b.index) return true;
  return !a.finalPath.empty() && SamePathText(a.finalPath, b.finalPath);
}

namespace {

// The identity of the file a path names, links followed as the system starts a program; folders and
// missing files have none.
bool FileIdentityOf(const std::wstring& path, Identity& identity) {
  UniqueFile file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  DWORD attributes = 0;
  return file && ReadIdentity(file.get(), identity, attributes) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool IsSameFile(const std::wstring& a, const std::wstring& b) {
  Identity first, second;
  return FileIdentityOf(a, first) && FileIdentityOf(b, second) && first.volume != 0 && first.volume == second.volume &&
         first.index == second.index;
}

bool HeldWithoutDeleteSharing(const std::wstring& path) {
  HANDLE opened = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const DWORD error = GetLastError();
  const UniqueFile file(opened);
  return !file && error == ERROR_SHARING_VIOLATION;
}

bool IsOwnProgramFile(const std::string& path) { return IsOwnProgramFile(Widened(path)); }

bool IsOwnProgramFile(const std::wstring& path) {
  static Identity self;
  static const bool selfKnown = FileIdentityOf(ModuleFileName(), self);
  Identity other;
  return selfKnown && self.volume != 0 && FileIdentityOf(path, other) && other.volume == self.volume &&
         other.index == self.index;
}

}  // namespace ownership
