#include "Ownership.h"

#include <algorithm>
#include <set>
#include <vector>

#include "Files.h"
#include "SystemFolders.h"
#include "pathrules.h"

namespace ownership {

namespace {

const DWORD kFolderFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// `name` is how the folder was opened: where the system cannot give a final path, its volume is
// found from the name instead.
bool ReadIdentity(HANDLE handle, const std::wstring& name, FolderIdentity& identity, DWORD& attributes) {
  toolkit::FileFacts facts;
  if (!toolkit::ReadFileFacts(handle, facts)) return false;
  attributes = facts.attributes;
  identity.index = facts.index;
  identity.finalPath = toolkit::FinalPathOf(handle);
  identity.volume = toolkit::VolumeSerialOf(identity.finalPath.empty() ? name : identity.finalPath);
  return true;
}

// A protected folder's identity is what it resolves to: a Documents folder redirected through a
// link protects the folder behind it.
bool IdentityOf(const std::wstring& path, FolderIdentity& identity) {
  toolkit::UniqueHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  DWORD attributes = 0;
  return toolkit::IsValid(handle) && ReadIdentity(handle.get(), path, identity, attributes) &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Taken once, at the first purge of the process; many sources name the same folders, which are
// opened once each.
const std::vector<FolderIdentity>& ProtectedIdentities() {
  static const std::vector<FolderIdentity> identities = [] {
    std::set<std::wstring> seen;
    std::vector<FolderIdentity> found;
    for (const std::wstring& path : ProtectedFolderPaths()) {
      const std::wstring comparable = toolkit::ComparablePath(path);
      FolderIdentity identity;
      if (seen.insert(toolkit::PathKey(comparable)).second && IdentityOf(comparable, identity))
        found.push_back(identity);
    }
    return found;
  }();
  return identities;
}

// "C:" or "\\server\share", as final paths name roots.
bool IsRoot(const std::wstring& path) {
  if (path.size() == 2 && path[1] == L':') return true;
  if (path.compare(0, 2, L"\\\\") != 0) return false;
  std::wstring::size_type share = path.find(L'\\', 2);
  return share == std::wstring::npos || path.find(L'\\', share + 1) == std::wstring::npos;
}

bool IsProtected(const FolderIdentity& identity) {
  if (IsRoot(identity.finalPath)) return true;
  const std::vector<FolderIdentity>& system = ProtectedIdentities();
  return std::any_of(system.begin(), system.end(),
                     [&](const FolderIdentity& protectedFolder) { return SameFolder(identity, protectedFolder); });
}

// A reparse point on the handle or on the name (Wine shows a Unix link only on the name), or a final
// path that differs from the folder's own full path: the name leads through a link somewhere.
bool IsLink(const std::wstring& name, const FolderIdentity& identity, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  DWORD nameAttributes = GetFileAttributesW(name.c_str());
  if (nameAttributes != INVALID_FILE_ATTRIBUTES && (nameAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  return !identity.finalPath.empty() && !toolkit::SamePathText(identity.finalPath, toolkit::ComparablePath(name));
}

std::wstring ExactPathOf(const std::wstring& comparable) {
  if (comparable.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + comparable.substr(2);
  return L"\\\\?\\" + comparable;
}

bool NameExists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

bool SameFolder(const FolderIdentity& a, const FolderIdentity& b) {
  if (a.volume == b.volume && a.index == b.index) return true;
  return !a.finalPath.empty() && toolkit::SamePathText(a.finalPath, b.finalPath);
}

HeldFolder::HeldFolder(const std::string& folder) : name_(toolkit::Widened(folder)) {
  DWORD nameAttributes = GetFileAttributesW(name_.c_str());
  const bool exists = nameAttributes != INVALID_FILE_ATTRIBUTES && (nameAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // A relative text would resolve against whatever the working folder is.
  if (!pathrules::IsAbsolute(folder)) {
    kind_ = exists ? FolderKind::Protected : FolderKind::Missing;
    return;
  }
  handle_.reset(CreateFileW(name_.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, kFolderFlags, nullptr));
  DWORD attributes = 0;
  if (!toolkit::IsValid(handle_) || !ReadIdentity(handle_.get(), name_, identity_, attributes)) {
    handle_.reset();
    if (exists && (nameAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      kind_ = FolderKind::Link;  // e.g. a link whose target is gone
    else
      kind_ = exists ? FolderKind::Unavailable : FolderKind::Missing;
    return;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    handle_.reset();
    kind_ = FolderKind::Missing;
    return;
  }
  const std::wstring comparable = toolkit::ComparablePath(name_);
  if (identity_.finalPath.empty()) {
    // Without the final path a link higher up could not be seen: where the system has the lookup
    // but cannot answer it, the folder is not purged.
    if (toolkit::HasFinalPathLookup()) {
      handle_.reset();
      kind_ = FolderKind::Unavailable;
      return;
    }
    identity_.finalPath = comparable;
  }
  if (IsProtected(identity_) || IsRoot(comparable))
    kind_ = FolderKind::Protected;
  else if (IsLink(name_, identity_, attributes))
    kind_ = FolderKind::Link;
  else
    kind_ = FolderKind::Owned;
  if (kind_ != FolderKind::Owned) {
    handle_.reset();
    return;
  }
  exactPath_ = ExactPathOf(identity_.finalPath);
  if (!toolkit::ListingsShowFileLinks()) objectName_ = toolkit::ObjectNameOf(handle_.get());
}

bool HeldFolder::IsCurrentDirectory() const {
  if (kind_ != FolderKind::Owned) return false;
  FolderIdentity current;
  DWORD attributes = 0;
  toolkit::UniqueHandle handle(CreateFileW(L".", FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, kFolderFlags, nullptr));
  return toolkit::IsValid(handle) && ReadIdentity(handle.get(), L".", current, attributes) &&
         current.volume == identity_.volume && current.index == identity_.index;
}

std::wstring HeldFolder::PathOf(const std::wstring& name) const { return exactPath_ + L"\\" + name; }

bool HeldFolder::DeleteEntry(const std::wstring& name, bool listedLink, bool clearAttributes) const {
  if (DeleteExistingEntry(name, listedLink, clearAttributes)) return true;
  // Nothing under the name any more: what was listed has gone meanwhile.
  const DWORD attributes = GetFileAttributesW(PathOf(name).c_str());
  return attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool HeldFolder::DeleteExistingEntry(const std::wstring& name, bool listedLink, bool clearAttributes) const {
  const std::wstring path = PathOf(name);
  if (listedLink) return DeleteFileW(path.c_str()) != 0;  // the system deletes these as links
  if (toolkit::ListingsShowFileLinks()) {
    if (DeleteFileW(path.c_str())) return true;
    // Attributes belong to the file, not to one of its names: they are cleared only on a file that
    // is nothing but this one name, through the handle that checked it.
    return clearAttributes && toolkit::DeleteOwnFile(path, true);
  }
  // A link the listing does not show would take what it points to along: the file is opened once,
  // and deleted through that handle only where its own name is where the listing found it.
  toolkit::UniqueHandle entry(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!toolkit::IsValid(entry) || objectName_.empty() ||
      toolkit::ObjectNameOf(entry.get()) != objectName_ + L"\\" + name)
    return false;
  if (toolkit::DeleteOnClose(entry.get())) return true;
  toolkit::FileFacts facts;
  return clearAttributes && toolkit::ReadFileFacts(entry.get(), facts) && facts.links == 1 &&
         toolkit::SetAttributesOf(entry.get(), FILE_ATTRIBUTE_NORMAL) && toolkit::DeleteOnClose(entry.get());
}

bool HeldFolder::Remove() {
  if (kind_ != FolderKind::Owned) return false;
  // Removing needs delete access, which the held handle denies to everyone, us included.
  handle_.reset();
  toolkit::UniqueHandle folder(CreateFileW(name_.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, kFolderFlags,
                                           nullptr));
  if (!toolkit::IsValid(folder)) return !NameExists(name_);
  FolderIdentity now;
  DWORD attributes = 0;
  if (!ReadIdentity(folder.get(), name_, now, attributes) || !SameFolder(now, identity_) ||
      !(attributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(name_, now, attributes))
    return false;
  // Deleted through the very handle that was checked.
  return toolkit::DeleteOnClose(folder.get());
}

}  // namespace ownership
