#include "handover/CopyFolder.h"

#include <windows.h>

#include <vector>

#include "ownership/FileRules.h"
#include "ownership/Native.h"
#include "ownership/PrivateSecurity.h"
#include "pathrules/pathrules.h"
#include "toolkit/base/Files.h"

namespace handover {

// The ownership rules this layer works with.
using ownership::PrivateSecurity;

namespace {

const int kFreshNameTries = 16;  // a clash with a random name is already unlikely once

// ---- The native create call: it makes a folder or file only where the name is free, relative to
// a folder handle that was checked, and hands back the open handle in the same step, so that no one
// can slip anything in between the making and the holding.
const ULONG kCaseInsensitive = 0x40;                        // OBJ_CASE_INSENSITIVE
const ULONG kCreateOnlyNew = 2;                             // FILE_CREATE: fails where the name exists
const ULONG kDirectory = 0x01;                              // FILE_DIRECTORY_FILE
const ULONG kNonDirectory = 0x40;                           // FILE_NON_DIRECTORY_FILE
const ULONG kSynchronous = 0x20;                            // FILE_SYNCHRONOUS_IO_NONALERT
const ULONG kNoReparse = 0x00200000;                        // FILE_OPEN_REPARSE_POINT
const LONG kNameCollision = static_cast<LONG>(0xC0000035);  // STATUS_OBJECT_NAME_COLLISION

// Creates `name`, relative to the folder `root`, as a new object, with `security` where given.
// Answers the native status; `made` holds the handle on success.
LONG CreateNew(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG options, ULONG attributes,
               PSECURITY_DESCRIPTOR security, toolkit::UniqueFile& made) {
  const ownership::NativeCreateFileFn create = ownership::Ntdll().createFile;
  if (!create) return -1;
  std::wstring text = name;
  ownership::NativeName nativeName = {static_cast<USHORT>(text.size() * sizeof(wchar_t)),
                                      static_cast<USHORT>(text.size() * sizeof(wchar_t)), &text[0]};
  ownership::NativeAttributes object = {};
  object.length = sizeof object;
  object.root = root;
  object.name = &nativeName;
  object.attributes = kCaseInsensitive;
  object.securityDescriptor = security;
  ownership::NativeStatus status = {};
  HANDLE handle = nullptr;
  const LONG result = create(&handle, access | SYNCHRONIZE, &object, &status, nullptr, attributes, share,
                             kCreateOnlyNew, options | kSynchronous | kNoReparse, nullptr, 0);
  if (result >= 0) made.reset(handle);
  return result;
}

// A folder handle that lets others read and list, but not rename, move or delete it. It asks for
// no right to delete, so that others' listings, which share no deletion, still open the folder.
const DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
const DWORD kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | READ_CONTROL;

// A folder as itself: a plain folder, no link, and where its path leads, as the system resolves it.
bool IsPlainFolderAt(HANDLE folder, const std::wstring& path) {
  ownership::FileFacts facts;
  if (!ownership::ReadFileFacts(folder, facts)) return false;
  if (!(facts.attributes & FILE_ATTRIBUTE_DIRECTORY) || (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  const std::wstring finalPath = ownership::FinalPathOf(folder);
  return !finalPath.empty() && ownership::SamePathText(finalPath, ownership::ComparablePath(path));
}

unsigned long long RandomNumber() {
  using GenRandomFn = BOOLEAN(WINAPI*)(PVOID, ULONG);
  static const GenRandomFn genRandom = reinterpret_cast<GenRandomFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "SystemFunction036")));
  unsigned long long number = 0;
  if (genRandom && genRandom(&number, sizeof number)) return number;
  // Without the system's generator the name is still one that cannot be made first by accident.
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return (static_cast<unsigned long long>(counter.QuadPart) * 0x9E3779B97F4A7C15ull) ^
         (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ GetTickCount();
}

// Asks Windows to delete `path` at the next restart. The call needs administrator rights, which the
// program has; where it fails, what it names simply stays.
bool DeleteAtRestart(const std::string& path) {
  return MoveFileExW(toolkit::Widened(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

}  // namespace

// The Windows folder as the system names it (the same for every user, also on a terminal server).
std::string Base() {
  char windows[MAX_PATH] = "";
  const UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  std::string folder = windows;
  if (folder.back() != '\\') folder += '\\';
  return ownership::FullPathName(folder + "Temp");
}

PrivateCopy::~PrivateCopy() {
  copy_.reset();
  folder_.reset();
  base_.reset();
}

bool PrivateCopy::Make(const std::string& base, const std::string& program) {
  return MakeFolder(base) && MakeCopy(program);
}

bool PrivateCopy::MakeFolder(const std::string& base) {
  TakeBack();
  basePath_ = base;
  PrivateSecurity security;
  if (!security.Descriptor()) return false;
  const std::wstring wideBase = toolkit::Widened(base);

  // The base: held, where it is a plain folder of its own path, until the copy has started.
  base_.reset(CreateFileW(wideBase.c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!toolkit::IsValid(base_) || !IsPlainFolderAt(base_.get(), wideBase)) {
    TakeBack();
    return false;
  }

  // The copy's own folder, under a name nobody knew; a name taken meanwhile gives way to another.
  for (int attempt = 0; attempt < kFreshNameTries && !folder_; ++attempt) {
    const std::string name = pathrules::CopyFolderName(RandomNumber());
    const LONG status = CreateNew(base_.get(), toolkit::Widened(name), kFolderAccess, kFolderSharing, kDirectory,
                                  FILE_ATTRIBUTE_NORMAL, security.Descriptor(), folder_);
    if (status >= 0)
      folderPath_ = base + "\\" + name;
    else if (status != kNameCollision)
      break;
  }
  if (!folder_) {
    TakeBack();
    return false;
  }
  leftToRestart_ = DeleteAtRestart(folderPath_);
  if (!IsPlainFolderAt(folder_.get(), toolkit::Widened(folderPath_))) {
    TakeBack();
    return false;
  }
  return true;
}

bool PrivateCopy::MakeCopy(const std::string& program) {
  if (!folder_) return false;

  // The copy, written through the handle that made it. Only then can it be held against writers:
  // a second, reading handle takes over while the writing one closes, and a third one that shares
  // with no writer replaces it.
  toolkit::UniqueFile writer;
  const std::wstring fileName = toolkit::Widened(pathrules::CopyFileName());
  if (CreateNew(folder_.get(), fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, kNonDirectory,
                FILE_ATTRIBUTE_ARCHIVE, nullptr, writer) < 0) {
    TakeBack();
    return false;
  }
  copyPath_ = folderPath_ + "\\" + pathrules::CopyFileName();
  // The copy, then its folder once more: at the restart the folder's first entry finds it still
  // full, the second one empty.
  if (DeleteAtRestart(copyPath_)) {
    leftToRestart_ = true;
    DeleteAtRestart(folderPath_);
  }
  const std::wstring wideCopy = toolkit::Widened(copyPath_);
  const bool written = ownership::WriteAll(writer.get(), program) && FlushFileBuffers(writer.get());
  toolkit::UniqueFile reader(CreateFileW(wideCopy.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  writer.reset();
  if (written && toolkit::IsValid(reader))
    copy_.reset(CreateFileW(wideCopy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  reader.reset();
  // What is started must be what was checked: a plain file of one name, reached through no link,
  // holding exactly the program.
  std::string copied;
  if (!toolkit::IsValid(copy_) || !ownership::IsOnlyItself(copy_.get(), wideCopy) ||
      !ownership::ReadAll(copy_.get(), copied) || copied != program) {
    TakeBack();
    return false;
  }
  return true;
}

std::vector<std::string> PrivateCopy::MadeByThisRun() const {
  std::vector<std::string> made;
  if (!toolkit::IsValid(copy_)) return made;
  made = {copyPath_, folderPath_};
  return made;
}

// Undoes a Make that failed halfway: the copy and the folder are this run's own. Each goes only
// where it is still what was made: the copy a plain file of one name, the folder only when empty
// and not left to the restart.
void PrivateCopy::TakeBack() {
  copy_.reset();
  if (!copyPath_.empty()) ownership::DeleteOwnFile(toolkit::Widened(copyPath_), true);
  if (toolkit::IsValid(folder_)) {
    folder_.reset();
    if (!leftToRestart_) RemoveDirectoryW(toolkit::Widened(folderPath_).c_str());
  }
  base_.reset();
  folderPath_.clear();
  copyPath_.clear();
  leftToRestart_ = false;
}

}  // namespace handover
