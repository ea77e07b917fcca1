// Which folders a purge may touch, decided by what a folder is (its volume and file ID, its final
// path, whether it is a link), never by how its path happens to be spelled; how a purge deletes
// their files; and which files a record value may name.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "logtext/LogText.h"
#include "ownership/FileRules.h"
#include "toolkit/base/Handles.h"

namespace ownership {

// How a purge deletes the plain files of a folder, chosen once for the run (RoadThisSystemNeeds: by
// whether ntdll names a Wine version) and passed in. Windows' listings mark a link among the files: each listed
// file goes with one DeleteFileW, a read-only one through DeleteOwnFile. Wine 8 shows a Unix link to
// a file as a plain file, and deleting it there deletes what it points to: each file is opened as
// itself, its native name checked against the held folder's, and deleted through that handle.
enum class DeletionRoad { ListingMarksLinks, CheckedThroughHandle };
DeletionRoad RoadThisSystemNeeds();
// The road's name, as the program's tests print it.
const char* NameOf(DeletionRoad road);

enum class FolderKind {
  Missing,      // no folder of that name
  Unavailable,  // there, but it cannot be held open for the purge
  Protected,    // a drive or share root, a system or user folder, anything in the Windows folder's
                // tree or holding a protected folder, or a relative text
  Link,         // a link, or reached through one at or below the series' top folder
  Owned,        // a plain folder that may be purged
};

// Forgets the system's folders, which are then looked up afresh where next needed: a removal pass
// forgets them once, at its start.
void ForgetSystemFolders();

// One entry of a folder's listing: its exact name and its attributes, as the system lists them.
struct ListedEntry {
  std::wstring name;
  DWORD attributes = 0;
};

// A folder opened for its purge. From the check to the last deletion it stays open without delete
// sharing, so that nobody can rename it or swap it for a link in between.
//
// `top` is the series' top folder that holds `folder` (the folder above the program folder; the
// Start-menu folder itself). Links above it are the machine's (Wine's profile links, the
// compatibility junctions of Windows, a Documents folder its owner moved) and are followed, unless
// on Windows a standard user made one; a link at or below it is never followed.
class HeldFolder {
 public:
  HeldFolder(const std::string& folder, const std::string& top, DeletionRoad road);

  FolderKind Kind() const { return kind_; }
  // Whether the folder's path, links followed, still leads to this very folder: nobody has put
  // another folder or a link in its place since it was held.
  bool PathLeadsHere() const;
  // The next batch of the folder's entries, read through the held handle ("." and ".." among them),
  // in the order the system lists them; false where none are left or the listing fails. Only one
  // batch is in memory at a time.
  bool ListBatch(std::vector<ListedEntry>& batch);
  // The exact path of an entry of this folder, by its wide name: no name can reach another folder.
  std::wstring PathOf(const std::wstring& name) const;
  // Deletes a file of this folder by its exact name; a file listed as a link goes as the link, and
  // with clearAttributes a plain file that refuses (read-only) has its attributes cleared first.
  // False where it stays, as does every name that is empty, "." or ".." or holds a '\\' or '/' (Wine
  // lists Unix names so); a file that is gone already (another process removed it meanwhile) is no
  // failure.
  bool DeleteEntry(const std::wstring& name, bool listedLink, bool clearAttributes) const;
  // Whether DeleteEntry would delete that file now, deleting nothing: it opens the file as
  // DeleteEntry does, so a file another process holds without delete sharing, one that is not
  // itself, or a read-only one that DeleteEntry would not clear, stays.
  bool CouldDeleteEntry(const std::wstring& name, DWORD listedAttributes, bool clearAttributes) const;

  // An entry of the folder, by its name and listed attributes, that a plan counts as gone already.
  using EntryGone = std::function<bool(const std::wstring& name, DWORD attributes)>;
  // Whether the folder holds any folder (or link to one), hidden ones too; true where it cannot tell.
  bool HoldsFolder() const { return HoldsFolderOtherThan(std::wstring()); }
  // The same, not counting the entry of that name (none where it is empty), nor what `gone` names.
  bool HoldsFolderOtherThan(const std::wstring& name, const EntryGone& gone = EntryGone()) const;
  // Whether the folder holds that entry and nothing else, hidden entries counted, what `gone` names
  // not; false where it cannot tell.
  bool HoldsNothingBut(const std::wstring& name, const EntryGone& gone = EntryGone()) const;
  // Why a file of this folder that DeleteEntry could not delete stays, and whether a second run can
  // finish it (the leftover's path is left to the caller): in use by another process, or kept by the
  // rules (read-only where attributes stay, a link the listing did not show, a name no call opens).
  logtext::Leftover WhyEntryStays(const std::wstring& name, DWORD listedAttributes, bool clearAttributes) const;
  // What the folder holds now, hidden entries too, "." and ".." left out; none where it cannot tell.
  std::vector<ListedEntry> EntriesNow() const;
  // Closes the folder and removes it, provided it is still the folder that was held and no link;
  // with clearReadOnly its read-only attribute is cleared first, through the handle that checked it.
  // True where it is gone.
  bool Remove(bool clearReadOnly = false);
  // Whether Remove(clearReadOnly) would remove it now, once what `gone` names has gone: closes the
  // held handle and opens the folder for deletion as Remove does, deleting and clearing nothing.
  // Without clearReadOnly a read-only folder stays, as Windows keeps it.
  bool CouldRemove(const EntryGone& gone, bool clearReadOnly = false);
  // Where the held folder lies, links followed, without the "\\?\" prefix.
  const std::wstring& FinalPath() const { return identity_.finalPath; }

 private:
  bool LeadsThroughLink(const Identity& identity, DWORD attributes) const;
  // Whether the folder holds an entry other than `name` and what `gone` names, only folders counted
  // where foldersOnly; true where it cannot tell.
  bool HoldsEntryOtherThan(const std::wstring& name, bool foldersOnly, const EntryGone& gone) const;
  // Opens the folder for deletion, where it is still the folder that was held and no link.
  toolkit::UniqueFile OpenForRemoval(bool clearReadOnly, bool& gone, DWORD& attributes);

  std::wstring name_;
  DeletionRoad road_;
  std::wstring expectedFinalPath_;  // where the folder lies when nothing at or below the top is a link
  toolkit::UniqueFile handle_;
  Identity identity_;
  std::wstring exactPath_;   // "\\?\" form of the held folder
  std::wstring objectName_;  // its native name, where listings do not mark links
  FolderKind kind_ = FolderKind::Missing;
  std::vector<LONGLONG> listing_;  // the buffer batches are listed into, 8-byte aligned

  bool DeleteExistingEntry(const std::wstring& name, bool listedLink, bool clearAttributes) const;
};

// What a folder is, without holding it (no file is deleted, so no road is needed).
inline FolderKind KindOf(const std::string& folder, const std::string& top) {
  return HeldFolder(folder, top, DeletionRoad::ListingMarksLinks).Kind();
}

// The files a record value names, each deleted only where it is what it claims to be: an absolute
// path to a file that is no link and has no other name, outside the Windows folder's subfolders;
// the ini file is named as an ini file and none of Windows' own, the desktop shortcut as a shortcut,
// each judged on the file's own name as its final path gives it (a short 8.3 name in the value is
// only a spelling: "CONFIG~1.INI" of "config.ini~" is no ini file).
enum class RecordFile { IniFile, DesktopShortcut };
bool DeleteRecordFile(const std::string& path, RecordFile kind);
// Whether DeleteRecordFile would delete the file now, deleting nothing: opened as it opens it, and
// not read-only (unless `attributesCleared`: the run's start would have made it archive-only).
bool CouldDeleteRecordFile(const std::string& path, RecordFile kind, bool attributesCleared);
// Whether SetIniFileAttributes would set them now, setting nothing.
bool CouldSetIniFileAttributes(const std::string& path);
// Whether the file is there and is one that DeleteRecordFile would delete: a file of the series.
bool IsSeriesRecordFile(const std::string& path, RecordFile kind);
// Why a file that a record value names and that DeleteRecordFile could not delete stays, and whether
// a second run can finish it: in use by another process, or kept by the rules (not the series' own
// file by them, or read-only where its attributes stay). The leftover's path is left to the caller.
logtext::Leftover WhyRecordFileStays(const std::string& path, RecordFile kind);
// Sets the attributes of the series' ini file where it is acceptable as such.
bool SetIniFileAttributes(const std::string& path, DWORD attributes);

// Who owns an open file or folder: the machine (SYSTEM, TrustedInstaller or the Administrators
// group, as for links that the system or an administrator made), someone else, or nobody can tell.
enum class Owner { Unreadable, Machine, Other };
Owner OwnerOf(HANDLE handle);

}  // namespace ownership
