#include "ownership/Ownership.h"

#include <aclapi.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "logtext/LogText.h"
#include "ownership/FileRules.h"
#include "ownership/Native.h"
#include "ownership/SystemFolders.h"
#include "pathrules/pathrules.h"
#include "toolkit/base/Files.h"

namespace ownership {

namespace {

const DWORD kFolderFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
const DWORD kThroughLinks = FILE_FLAG_BACKUP_SEMANTICS;
// A purge lists its folder through the held handle this many bytes at a time: some hundreds of
// names, whatever the folder's size.
const DWORD kListingBatchBytes = 64 * 1024;

// "C:" or "\\server\share", as final paths name roots.
bool IsRoot(const std::wstring& path) {
  if (path.size() == 2 && path[1] == L':') return true;
  if (path.compare(0, 2, L"\\\\") != 0) return false;
  std::wstring::size_type share = path.find(L'\\', 2);
  return share == std::wstring::npos || path.find(L'\\', share + 1) == std::wstring::npos;
}

// What a comparable path names, opened for its attributes with `flags`: through links
// (kThroughLinks), or as itself (kFolderFlags).
toolkit::UniqueFile OpenForAttributes(const std::wstring& path, DWORD flags) {
  // "C:" alone would name the drive's current folder.
  const std::wstring name = IsRoot(path) ? path + L"\\" : path;
  return toolkit::UniqueFile(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         flags, nullptr));
}

// The identity of the folder a comparable path names, opened with `flags`.
bool IdentityOf(const std::wstring& path, DWORD flags, Identity& identity) {
  const toolkit::UniqueFile handle = OpenForAttributes(path, flags);
  DWORD attributes = 0;
  return toolkit::IsValid(handle) && ReadIdentity(handle.get(), identity, attributes) &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:\a" for "C:\a\b", "C:" for "C:\a"; empty for a root.
std::wstring ParentOf(const std::wstring& comparable) {
  if (IsRoot(comparable)) return std::wstring();
  std::wstring::size_type cut = comparable.find_last_of(L'\\');
  return cut == std::wstring::npos ? std::wstring() : comparable.substr(0, cut);
}

// A system folder by its file ID and final path. Its volume, which the system is slow to tell (a
// round trip to another process under Wine, for each of some seventy folders), is asked only once
// a folder judged has the same file ID: until then it is unknown.
struct SystemFolder {
  Identity identity;  // its volume 0 until asked
  bool volumeAsked = false;
};

// The system's folders by identity: the protected ones, every folder above one of them, and the
// Windows folder by every name it has.
struct SystemFolders {
  bool protectedTaken = false;
  std::vector<SystemFolder> protectedFolders;
  std::vector<SystemFolder> protectedAncestors;
  bool windowsTaken = false;
  std::vector<SystemFolder> windowsFolders;
};

// The folder a comparable path names, opened with `flags`, by its file ID and final path.
bool SystemFolderAt(const std::wstring& path, DWORD flags, SystemFolder& folder) {
  const toolkit::UniqueFile handle = OpenForAttributes(path, flags);
  FileFacts facts;
  if (!toolkit::IsValid(handle) || !ReadFileFacts(handle.get(), facts) ||
      !(facts.attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  folder.identity.index = facts.index;
  folder.identity.finalPath = FinalPathOf(handle.get());
  return true;
}

std::vector<SystemFolder> SystemFoldersAt(const std::vector<std::wstring>& paths) {
  std::set<std::wstring, PathTextLess> seen;
  std::vector<SystemFolder> found;
  for (const std::wstring& path : paths) {
    const std::wstring comparable = ComparablePath(path);
    SystemFolder folder;
    // A protected folder's identity is what it resolves to: a Documents folder redirected through a
    // link protects the folder behind it.
    if (seen.insert(comparable).second && SystemFolderAt(comparable, kThroughLinks, folder)) found.push_back(folder);
  }
  return found;
}

// The folders above each of `folders`, up to its root, as the system resolved it (its final path,
// where nothing is a link): a folder that is one of them holds a protected folder, whatever names
// lead to either.
std::vector<SystemFolder> AncestorsOf(const std::vector<SystemFolder>& folders) {
  std::set<std::wstring, PathTextLess> seen;
  std::vector<SystemFolder> found;
  for (const SystemFolder& folder : folders) {
    // A folder seen before has had its own ancestors taken then.
    for (std::wstring step = ParentOf(folder.identity.finalPath); !step.empty() && seen.insert(step).second;
         step = ParentOf(step)) {
      SystemFolder ancestor;
      if (SystemFolderAt(step, kFolderFlags, ancestor)) found.push_back(ancestor);
    }
  }
  return found;
}

std::unique_ptr<SystemFolders>& SystemFoldersTaken() {
  static std::unique_ptr<SystemFolders> taken;
  return taken;
}

SystemFolders& Taken() {
  std::unique_ptr<SystemFolders>& taken = SystemFoldersTaken();
  if (!taken) taken = std::make_unique<SystemFolders>();
  return *taken;
}

// The Windows folder by every name it has, looked up once it is first needed: the ini file's checks
// need nothing more.
std::vector<SystemFolder>& WindowsFolders() {
  SystemFolders& taken = Taken();
  if (!taken.windowsTaken) {
    taken.windowsFolders = SystemFoldersAt(WindowsFolderPaths());
    taken.windowsTaken = true;
  }
  return taken.windowsFolders;
}

// Many sources name the same folders, which are opened once each, when a folder is first judged.
SystemFolders& System() {
  SystemFolders& taken = Taken();
  if (!taken.protectedTaken) {
    taken.protectedFolders = SystemFoldersAt(ProtectedFolderPaths());
    taken.protectedAncestors = AncestorsOf(taken.protectedFolders);
    taken.protectedTaken = true;
  }
  return taken;
}

// The folder's volume, asked once, when first needed; 0 where the system tells none.
DWORD VolumeOf(SystemFolder& folder) {
  if (!folder.volumeAsked) {
    Identity now;
    if (IdentityOf(folder.identity.finalPath, kFolderFlags, now) && now.index == folder.identity.index)
      folder.identity.volume = now.volume;
    folder.volumeAsked = true;
  }
  return folder.identity.volume;
}

// The same object (SameObject) as one of the folders: by final path, or by volume and file ID, the
// volume asked of a folder only when its file ID is the same.
bool IsOneOf(const Identity& identity, std::vector<SystemFolder>& folders) {
  return std::any_of(folders.begin(), folders.end(), [&](SystemFolder& folder) {
    if (!identity.finalPath.empty() && SamePathText(identity.finalPath, folder.identity.finalPath)) return true;
    return identity.volume != 0 && identity.index == folder.identity.index && VolumeOf(folder) == identity.volume;
  });
}

// By the text of a final path.
bool InsideWindowsTree(const std::wstring& finalPath) {
  const std::vector<SystemFolder>& windows = WindowsFolders();
  return std::any_of(windows.begin(), windows.end(),
                     [&](const SystemFolder& folder) { return LiesInside(finalPath, folder.identity.finalPath); });
}

// By identity: one of the folders above `path` (a comparable path; its parent and so on up to its
// root) is the Windows folder, whatever name this path gives it (another drive letter, a share).
// Each is opened as itself, never through a link, until `linksFollowedFrom`: from that folder up,
// links are followed, as the machine's links above the series' folders are. A folder on the way
// that cannot be opened might be the Windows folder, and counts as it. The volume, which the system
// is slow to tell, is asked only of a folder with the Windows folder's file ID.
bool BelowWindowsFolder(const std::wstring& path, const std::wstring& linksFollowedFrom) {
  std::vector<SystemFolder>& windows = WindowsFolders();
  bool followLinks = false;
  for (std::wstring step = ParentOf(path); !step.empty(); step = ParentOf(step)) {
    followLinks = followLinks || SamePathText(step, linksFollowedFrom);
    const toolkit::UniqueFile folder = OpenForAttributes(step, followLinks ? kThroughLinks : kFolderFlags);
    FileFacts facts;
    if (!toolkit::IsValid(folder) || !ReadFileFacts(folder.get(), facts)) return true;
    for (SystemFolder& windowsFolder : windows) {
      if (SamePathText(step, windowsFolder.identity.finalPath)) return true;
      if (facts.index == windowsFolder.identity.index && VolumeOf(windowsFolder) != 0 &&
          VolumeSerialOf(folder.get()) == VolumeOf(windowsFolder))
        return true;
    }
  }
  return false;
}

// A path on a drive of this machine: "C:" and below. A share's final path names no folder above
// the share's own, so nothing tells what holds it.
bool IsDrivePath(const std::wstring& finalPath) {
  return finalPath.size() >= 2 && finalPath[1] == L':' &&
         ((finalPath[0] >= L'A' && finalPath[0] <= L'Z') || (finalPath[0] >= L'a' && finalPath[0] <= L'z'));
}

// Whether the system can tell what holds an object: on a drive of this machine, of a volume that
// gives its serial number.
bool VolumeKnown(const Identity& identity) { return IsDrivePath(identity.finalPath) && identity.volume != 0; }

// The length of the root "C:" or "\\server\share" at the front of a comparable path.
std::wstring::size_type RootLength(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return 2;
  if (path.compare(0, 2, L"\\\\") != 0) return 0;
  std::wstring::size_type share = path.find(L'\\', 2);
  if (share == std::wstring::npos) return path.size();
  return std::min(path.find(L'\\', share + 1), path.size());
}

// A root, a protected folder itself, anything inside the Windows folder's tree, and any folder that
// holds a protected folder (C:\ProgramData\Microsoft holds the Start menu): all the system's, by
// identity or by the text of final paths, whichever tells. So is a folder of which the system cannot
// tell what holds it.
bool IsProtected(const Identity& identity) {
  if (!VolumeKnown(identity) || IsRoot(identity.finalPath)) return true;
  if (InsideWindowsTree(identity.finalPath) || BelowWindowsFolder(identity.finalPath, std::wstring())) return true;
  SystemFolders& system = System();
  if (IsOneOf(identity, system.protectedFolders) || IsOneOf(identity, system.protectedAncestors)) return true;
  return std::any_of(system.protectedFolders.begin(), system.protectedFolders.end(),
                     [&](const SystemFolder& protectedFolder) {
                       return LiesInside(protectedFolder.identity.finalPath, identity.finalPath);
                     });
}

bool NameIsLink(const std::wstring& name) {
  DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The final path of the folder a comparable path names, links followed; the text itself where the
// system cannot tell.
std::wstring FinalPathOrText(const std::wstring& comparable) {
  const std::wstring finalPath = FinalPathOf(comparable);
  return finalPath.empty() ? comparable : finalPath;
}

Owner OwnerOfPath(const std::wstring& path, DWORD flags) {
  toolkit::UniqueFile file(CreateFileW(path.c_str(), READ_CONTROL,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       flags, nullptr));
  return toolkit::IsValid(file) ? OwnerOf(file.get()) : Owner::Unreadable;
}

// Windows keeps who made each file, and its own folder belongs to TrustedInstaller. Wine keeps no
// owners: it names the current user as the owner of every file, the Windows folder too (and sets
// none), so there an owner tells nothing about who made a link. Where the owner cannot be read,
// owners count as kept, and a link whose owner cannot be read is not followed.
bool OwnersAreKept() {
  static const bool kept = [] {
    const std::vector<std::wstring> windows = WindowsFolderPaths();
    return windows.empty() || OwnerOfPath(windows.front(), FILE_FLAG_BACKUP_SEMANTICS) != Owner::Other;
  }();
  return kept;
}

// Every link on the way down to `comparable` (itself included) belongs to the machine. Windows
// records who made a link; a standard user's link above the series' folders could lead anywhere.
bool LinksOnTheWayAreTheMachines(const std::wstring& comparable) {
  if (!OwnersAreKept()) return true;
  for (std::wstring::size_type at = RootLength(comparable); at < comparable.size();) {
    at = comparable.find(L'\\', at + 1);
    const std::wstring step = comparable.substr(0, at);
    if (NameIsLink(step) && OwnerOfPath(step, kFolderFlags) != Owner::Machine) return false;
  }
  return true;
}

std::wstring ExactPathOf(const std::wstring& comparable) {
  if (comparable.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + comparable.substr(2);
  return L"\\\\?\\" + comparable;
}

bool NameExists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A name that, joined to its folder's path, names an entry of that folder and nothing else.
bool IsPlainEntryName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/") == std::wstring::npos;
}

}  // namespace

DeletionRoad RoadThisSystemNeeds() {
  // Wine 8 shows a Unix link to a file as a plain file.
  static const bool linksShown = !Ntdll().isWine;
  return linksShown ? DeletionRoad::ListingMarksLinks : DeletionRoad::CheckedThroughHandle;
}

const char* NameOf(DeletionRoad road) {
  return road == DeletionRoad::ListingMarksLinks ? "the listing marks links" : "every file checked through a handle";
}

void ForgetSystemFolders() { SystemFoldersTaken().reset(); }

Owner OwnerOf(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return Owner::Unreadable;
  const toolkit::UniqueLocal<void> owned(descriptor);
  if (!owner) return Owner::Unreadable;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID made = nullptr;
  // NT SERVICE\TrustedInstaller.
  AllocateAndInitializeSid(&nt, 6, 80, 956008885, 3418522649u, 1831038044, 1853292631, 2271478464u, 0, 0, &made);
  const toolkit::UniqueSid trustedInstaller(made);
  const bool machine = IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                       (trustedInstaller && EqualSid(owner, trustedInstaller.get()));
  return machine ? Owner::Machine : Owner::Other;
}

HeldFolder::HeldFolder(const std::string& folder, const std::string& top, DeletionRoad road)
    : name_(toolkit::Widened(folder)), road_(road) {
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
  if (!toolkit::IsValid(handle_) || !ReadIdentity(handle_.get(), identity_, attributes)) {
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
  const std::wstring comparable = ComparablePath(name_);
  // Where the folder lies if nothing from the top folder down is a link: below the final path of
  // the folder above the top, which may be reached through the machine's links.
  std::wstring topFolder = ComparablePath(toolkit::Widened(top));
  if (!(SamePathText(topFolder, comparable) || LiesInside(comparable, topFolder))) topFolder = comparable;
  const std::wstring aboveTop = ParentOf(topFolder);
  const bool machineLinksAbove = aboveTop.empty() || LinksOnTheWayAreTheMachines(aboveTop);
  if (aboveTop.empty())
    expectedFinalPath_ = comparable;
  else
    expectedFinalPath_ = FinalPathOrText(aboveTop) + comparable.substr(aboveTop.size());
  if (identity_.finalPath.empty()) {
    // Without the final path a link higher up could not be seen: the folder is not purged.
    handle_.reset();
    kind_ = FolderKind::Unavailable;
    return;
  }
  // The name's own way down may give the Windows folder a name that the final path does not (a drive
  // letter given to a folder inside it, which then names everything below).
  const bool belowWindowsByName = !SamePathText(comparable, identity_.finalPath) &&
                                  BelowWindowsFolder(comparable, machineLinksAbove ? aboveTop : std::wstring());
  if (IsProtected(identity_) || IsRoot(comparable) || belowWindowsByName)
    kind_ = FolderKind::Protected;
  else if (!machineLinksAbove || LeadsThroughLink(identity_, attributes))
    kind_ = FolderKind::Link;
  else
    kind_ = FolderKind::Owned;
  if (kind_ != FolderKind::Owned) {
    handle_.reset();
    return;
  }
  exactPath_ = ExactPathOf(identity_.finalPath);
  if (road_ == DeletionRoad::CheckedThroughHandle) objectName_ = ObjectNameOf(handle_.get());
}

// A reparse point on the handle or on the name (Wine shows a Unix link only on the name), or a final
// path other than the one expected: a link lies somewhere at or below the top folder.
bool HeldFolder::LeadsThroughLink(const Identity& identity, DWORD attributes) const {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  if (NameIsLink(name_)) return true;
  return !identity.finalPath.empty() && !SamePathText(identity.finalPath, expectedFinalPath_);
}

bool HeldFolder::HoldsEntryOtherThan(const std::wstring& name, bool foldersOnly, const EntryGone& gone) const {
  if (kind_ != FolderKind::Owned) return true;
  WIN32_FIND_DATAW entry;
  const toolkit::UniqueFind search(
      FindFirstFileExW((exactPath_ + L"\\*").c_str(), FindExInfoStandard, &entry, FindExSearchNameMatch, nullptr, 0));
  if (!search) return GetLastError() != ERROR_FILE_NOT_FOUND;
  bool holds = false;
  do {
    const std::wstring found = entry.cFileName;
    const bool counted = !foldersOnly || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (counted && found != L"." && found != L".." && !(!name.empty() && SamePathText(found, name)) &&
        !(gone && gone(found, entry.dwFileAttributes)))
      holds = true;
  } while (!holds && FindNextFileW(search.get(), &entry));
  return holds;
}

bool HeldFolder::HoldsFolderOtherThan(const std::wstring& name, const EntryGone& gone) const {
  return HoldsEntryOtherThan(name, true, gone);
}

bool HeldFolder::HoldsNothingBut(const std::wstring& name, const EntryGone& gone) const {
  if (kind_ != FolderKind::Owned || name.empty()) return false;
  const DWORD attributes = GetFileAttributesW(PathOf(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !HoldsEntryOtherThan(name, false, gone);
}

bool HeldFolder::PathLeadsHere() const {
  if (kind_ != FolderKind::Owned) return false;
  const toolkit::UniqueFile folder = OpenForAttributes(exactPath_, kThroughLinks);
  FileFacts facts;
  return toolkit::IsValid(folder) && ReadFileFacts(folder.get(), facts) && facts.index == identity_.index &&
         VolumeSerialOf(folder.get()) == identity_.volume;
}

bool HeldFolder::ListBatch(std::vector<ListedEntry>& batch) {
  batch.clear();
  if (kind_ != FolderKind::Owned) return false;
  if (listing_.empty()) listing_.resize(kListingBatchBytes / sizeof(LONGLONG));
  if (!GetFileInformationByHandleEx(handle_.get(), FileIdBothDirectoryInfo, listing_.data(),
                                    static_cast<DWORD>(listing_.size() * sizeof(LONGLONG))))
    return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(listing_.data());
  for (std::size_t at = 0;;) {
    const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + at);
    batch.push_back({std::wstring(entry->FileName, entry->FileNameLength / sizeof(wchar_t)), entry->FileAttributes});
    if (entry->NextEntryOffset == 0) break;
    at += entry->NextEntryOffset;
  }
  return true;
}

std::wstring HeldFolder::PathOf(const std::wstring& name) const { return exactPath_ + L"\\" + name; }

bool HeldFolder::DeleteEntry(const std::wstring& name, bool listedLink, bool clearAttributes) const {
  // Wine lists a Unix name as it is: one holding a separator would reach into another folder.
  if (!IsPlainEntryName(name)) return false;
  if (DeleteExistingEntry(name, listedLink, clearAttributes)) return true;
  // Nothing under the name any more: what was listed has gone meanwhile.
  const DWORD attributes = GetFileAttributesW(PathOf(name).c_str());
  return attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool HeldFolder::CouldDeleteEntry(const std::wstring& name, DWORD listedAttributes, bool clearAttributes) const {
  if (!IsPlainEntryName(name)) return false;
  const std::wstring path = PathOf(name);
  const bool listedLink = (listedAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool readOnly = (listedAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  const bool viaHandle = road_ == DeletionRoad::CheckedThroughHandle && !listedLink;
  // The open DeleteEntry's deletion makes: another process's handle without delete sharing refuses it.
  const DWORD access = DELETE | FILE_READ_ATTRIBUTES | (viaHandle ? FILE_WRITE_ATTRIBUTES : 0);
  toolkit::UniqueFile entry(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!toolkit::IsValid(entry)) {
    // Nothing under the name any more: what was listed has gone meanwhile.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  if (viaHandle && (objectName_.empty() || ObjectNameOf(entry.get()) != objectName_ + L"\\" + name)) return false;
  if (!readOnly) return true;
  if (listedLink || !clearAttributes) return false;
  // A read-only file goes only where its attributes may be cleared: a file with this one name that
  // is itself.
  if (viaHandle) {
    FileFacts facts;
    return ReadFileFacts(entry.get(), facts) && facts.links == 1;
  }
  return IsOnlyItself(entry.get(), path);
}

bool HeldFolder::DeleteExistingEntry(const std::wstring& name, bool listedLink, bool clearAttributes) const {
  const std::wstring path = PathOf(name);
  if (listedLink) return DeleteFileW(path.c_str()) != 0;  // the system deletes these as links
  if (road_ == DeletionRoad::ListingMarksLinks) {
    if (DeleteFileW(path.c_str())) return true;
    // Attributes belong to the file, not to one of its names: they are cleared only on a file that
    // is nothing but this one name, through the handle that checked it.
    return clearAttributes && DeleteOwnFile(path, true);
  }
  // A link the listing does not show would take what it points to along: the file is opened once,
  // and deleted through that handle only where its own name is where the listing found it.
  toolkit::UniqueFile entry(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!toolkit::IsValid(entry) || objectName_.empty() || ObjectNameOf(entry.get()) != objectName_ + L"\\" + name)
    return false;
  if (DeleteOnClose(entry.get())) return true;
  FileFacts facts;
  return clearAttributes && ReadFileFacts(entry.get(), facts) && facts.links == 1 &&
         SetAttributesOf(entry.get(), FILE_ATTRIBUTE_NORMAL) && DeleteOnClose(entry.get());
}

logtext::Leftover HeldFolder::WhyEntryStays(const std::wstring& name, DWORD listedAttributes,
                                            bool clearAttributes) const {
  using logtext::LeftoverKind;
  if (!IsPlainEntryName(name))
    return {LeftoverKind::NoRetryCan, "", "its name holds a separator, which no call reaches"};
  if ((listedAttributes & FILE_ATTRIBUTE_READONLY) && !clearAttributes)
    return {LeftoverKind::NoRetryCan, "", "read-only, and this folder's files keep their attributes"};
  toolkit::UniqueFile entry(CreateFileW(PathOf(name).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!toolkit::IsValid(entry)) {
    switch (GetLastError()) {
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return {LeftoverKind::RetryCanFinish, "", "in use by another process"};
      case ERROR_ACCESS_DENIED:
        return {LeftoverKind::RetryCanFinish, "", "access denied (in use, or being deleted)"};
      case ERROR_INVALID_NAME:
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return {LeftoverKind::NoRetryCan, "", "its name cannot be opened by any call"};
      default:
        return {LeftoverKind::RetryCanFinish, "", "could not be opened (error " + std::to_string(GetLastError()) + ")"};
    }
  }
  if (road_ == DeletionRoad::CheckedThroughHandle &&
      (objectName_.empty() || ObjectNameOf(entry.get()) != objectName_ + L"\\" + name))
    return {LeftoverKind::NoRetryCan, "", "a link, which the rules never follow"};
  FileFacts facts;
  if (ReadFileFacts(entry.get(), facts) && (facts.attributes & FILE_ATTRIBUTE_READONLY) && facts.links > 1)
    return {LeftoverKind::NoRetryCan, "", "read-only with a second name, whose attributes are not changed"};
  return {LeftoverKind::RetryCanFinish, "", "could not be deleted"};
}

std::vector<ListedEntry> HeldFolder::EntriesNow() const {
  std::vector<ListedEntry> entries;
  if (exactPath_.empty()) return entries;
  WIN32_FIND_DATAW entry;
  const toolkit::UniqueFind search(
      FindFirstFileExW((exactPath_ + L"\\*").c_str(), FindExInfoStandard, &entry, FindExSearchNameMatch, nullptr, 0));
  if (!search) return entries;
  do {
    const std::wstring found = entry.cFileName;
    if (found != L"." && found != L"..") entries.push_back({found, entry.dwFileAttributes});
  } while (FindNextFileW(search.get(), &entry));
  return entries;
}

toolkit::UniqueFile HeldFolder::OpenForRemoval(bool clearReadOnly, bool& gone, DWORD& attributes) {
  gone = false;
  attributes = 0;
  if (kind_ != FolderKind::Owned) return toolkit::UniqueFile();
  // Removing needs delete access, which the held handle denies to everyone, us included.
  handle_.reset();
  const DWORD access = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE | (clearReadOnly ? FILE_WRITE_ATTRIBUTES : 0);
  toolkit::UniqueFile folder(CreateFileW(name_.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, kFolderFlags, nullptr));
  if (!toolkit::IsValid(folder)) {
    gone = !NameExists(name_);
    return folder;
  }
  Identity now;
  if (!ReadIdentity(folder.get(), now, attributes) || !SameObject(now, identity_) ||
      !(attributes & FILE_ATTRIBUTE_DIRECTORY) || LeadsThroughLink(now, attributes))
    return toolkit::UniqueFile();
  return folder;
}

bool HeldFolder::Remove(bool clearReadOnly) {
  bool gone = false;
  DWORD attributes = 0;
  toolkit::UniqueFile folder = OpenForRemoval(clearReadOnly, gone, attributes);
  if (gone) return true;
  if (!toolkit::IsValid(folder)) return false;
  // Windows refuses to remove a read-only folder; the attribute goes through the checked handle.
  if (clearReadOnly && (attributes & FILE_ATTRIBUTE_READONLY)) {
    const DWORD others = attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
    SetAttributesOf(folder.get(), others ? others : FILE_ATTRIBUTE_NORMAL);
  }
  // Deleted through the very handle that was checked.
  return DeleteOnClose(folder.get());
}

bool HeldFolder::CouldRemove(const EntryGone& gone, bool clearReadOnly) {
  if (kind_ != FolderKind::Owned) return false;
  const bool empty = !HoldsEntryOtherThan(std::wstring(), false, gone);
  bool goneAlready = false;
  DWORD attributes = 0;
  toolkit::UniqueFile folder = OpenForRemoval(clearReadOnly, goneAlready, attributes);
  if (goneAlready) return true;
  return empty && toolkit::IsValid(folder) && (clearReadOnly || !(attributes & FILE_ATTRIBUTE_READONLY));
}

namespace {

// Opens the file an absolute path names as itself: a plain file with one name that is no link
// itself (it lies in its folder, wherever links above lead that folder). `folderFinalPath` receives
// where that folder lies, `finalPath` where the file does, by its own long name.
toolkit::UniqueFile OpenPlainFile(const std::string& path, DWORD access, std::wstring& folder,
                                  std::wstring& folderFinalPath, std::wstring& finalPath) {
  if (!pathrules::IsAbsolute(path)) return toolkit::UniqueFile();
  const std::wstring name = toolkit::Widened(path);
  toolkit::UniqueFile file(CreateFileW(name.c_str(), access | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FileFacts facts;
  if (!toolkit::IsValid(file) || !ReadFileFacts(file.get(), facts) ||
      (facts.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || facts.links != 1)
    return toolkit::UniqueFile();
  const std::wstring comparable = ComparablePath(name);
  folder = ParentOf(comparable);
  if (folder.empty()) return toolkit::UniqueFile();
  Identity identity;
  DWORD attributes = 0;
  if (!ReadIdentity(file.get(), identity, attributes) || identity.finalPath.empty() || !VolumeKnown(identity))
    return toolkit::UniqueFile();
  folderFinalPath = FinalPathOrText(folder);
  if (!SamePathText(identity.finalPath, folderFinalPath + comparable.substr(folder.size())))
    return toolkit::UniqueFile();
  finalPath = identity.finalPath;
  return file;
}

// Whether a file's own name (the last name of its final path, never a short spelling of it) is one
// that the record may name as `kind`. A letter outside the ANSI code page becomes '?', which no rule
// accepts.
bool IsNameOf(RecordFile kind, const std::wstring& finalPath) {
  const std::string name = toolkit::Narrowed(finalPath.substr(finalPath.find_last_of(L'\\') + 1));
  return kind == RecordFile::IniFile ? pathrules::IsSeriesIniName(name) : pathrules::IsShortcutName(name);
}

// Opens the file a record value names, where it is what the value claims: see DeleteRecordFile.
toolkit::UniqueFile OpenRecordFile(const std::string& path, RecordFile kind, DWORD access) {
  std::wstring folder, folderFinalPath, finalPath;
  toolkit::UniqueFile file = OpenPlainFile(path, access, folder, folderFinalPath, finalPath);
  if (!toolkit::IsValid(file) || !IsNameOf(kind, finalPath) || !LinksOnTheWayAreTheMachines(folder))
    return toolkit::UniqueFile();
  // Below the Windows folder by the final path's text, by the identities of the folders above, or
  // by those of the name's own way down, which reaches the folder through links.
  if (InsideWindowsTree(folderFinalPath) || BelowWindowsFolder(folderFinalPath, std::wstring()) ||
      (!SamePathText(folder, folderFinalPath) && BelowWindowsFolder(folder, ParentOf(folder))))
    return toolkit::UniqueFile();
  return file;
}

}  // namespace

bool DeleteRecordFile(const std::string& path, RecordFile kind) {
  toolkit::UniqueFile file = OpenRecordFile(path, kind, DELETE);
  return toolkit::IsValid(file) && DeleteOnClose(file.get());
}

bool CouldDeleteRecordFile(const std::string& path, RecordFile kind, bool attributesCleared) {
  toolkit::UniqueFile file = OpenRecordFile(path, kind, DELETE);
  FileFacts facts;
  return toolkit::IsValid(file) && ReadFileFacts(file.get(), facts) &&
         (attributesCleared || !(facts.attributes & FILE_ATTRIBUTE_READONLY));
}

bool CouldSetIniFileAttributes(const std::string& path) {
  return toolkit::IsValid(OpenRecordFile(path, RecordFile::IniFile, FILE_WRITE_ATTRIBUTES));
}

bool IsSeriesRecordFile(const std::string& path, RecordFile kind) {
  return toolkit::IsValid(OpenRecordFile(path, kind, FILE_READ_ATTRIBUTES));
}

logtext::Leftover WhyRecordFileStays(const std::string& path, RecordFile kind) {
  using logtext::LeftoverKind;
  if (!IsSeriesRecordFile(path, kind))
    return {LeftoverKind::NoRetryCan, "",
            "not the series' own file by the rules (a link, a second name, a system file or another kind of name)"};
  const DWORD attributes = GetFileAttributesW(toolkit::Widened(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return {LeftoverKind::NoRetryCan, "", "read-only, and its attributes are left as they are"};
  toolkit::UniqueFile file = OpenRecordFile(path, kind, DELETE);
  if (!toolkit::IsValid(file)) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
      return {LeftoverKind::RetryCanFinish, "", "in use by another process"};
    if (error == ERROR_ACCESS_DENIED) return {LeftoverKind::RetryCanFinish, "", "access denied"};
  }
  return {LeftoverKind::RetryCanFinish, "", "could not be deleted"};
}

bool SetIniFileAttributes(const std::string& path, DWORD attributes) {
  toolkit::UniqueFile file = OpenRecordFile(path, RecordFile::IniFile, FILE_WRITE_ATTRIBUTES);
  return toolkit::IsValid(file) && SetAttributesOf(file.get(), attributes);
}

}  // namespace ownership
