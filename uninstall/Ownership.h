// Which folders a purge may touch, decided by what a folder is (its volume and file ID, its final
// path, whether it is a link), never by how its path happens to be spelled.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"

namespace ownership {

struct FolderIdentity {
  DWORD volume = 0;
  unsigned long long index = 0;
  std::wstring finalPath;  // as the system resolves it, without prefix and trailing separator
};

// The same folder: the same file on the same volume, or, where IDs are not to be trusted, the same
// final path.
bool SameFolder(const FolderIdentity& a, const FolderIdentity& b);

enum class FolderKind {
  Missing,      // no folder of that name
  Unavailable,  // there, but it cannot be held open for the purge
  Protected,    // a drive or share root, a system or user folder, or a relative text
  Link,         // a link, or reached through one: what lies behind it is not ours
  Owned,        // a plain folder that may be purged
};

// A folder opened for its purge. From the check to the last deletion it stays open without delete
// sharing, so that nobody can rename it or swap it for a link in between.
class HeldFolder {
 public:
  explicit HeldFolder(const std::string& folder);

  FolderKind Kind() const { return kind_; }
  // Whether the process's current directory is this very folder.
  bool IsCurrentDirectory() const;
  // The exact path of an entry of this folder, by its wide name: no name can reach another folder.
  std::wstring PathOf(const std::wstring& name) const;
  // Deletes a file of this folder by its exact name; a file listed as a link goes as the link, and
  // with clearAttributes a plain file that refuses (read-only) has its attributes cleared first.
  // False where it stays; a file that is gone already (another process removed it meanwhile) is no
  // failure.
  bool DeleteEntry(const std::wstring& name, bool listedLink, bool clearAttributes) const;
  // Closes the folder and removes it, provided it is still the folder that was held and no link.
  // True where it is gone.
  bool Remove();

 private:
  std::wstring name_;
  toolkit::UniqueHandle handle_;
  FolderIdentity identity_;
  std::wstring exactPath_;   // "\\?\" form of the held folder
  std::wstring objectName_;  // its native name, where listings do not mark links
  FolderKind kind_ = FolderKind::Missing;

  bool DeleteExistingEntry(const std::wstring& name, bool listedLink, bool clearAttributes) const;
};

// What a folder is, without holding it.
inline FolderKind KindOf(const std::string& folder) { return HeldFolder(folder).Kind(); }

}  // namespace ownership
