// What a file or folder is, and the changes the program makes to a file only where it is exactly
// the file meant: the one identity type, the file rules, the log file, and the program's own file.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/base/Handles.h"

namespace ownership {

// What the file system says of an open file or folder. Read with the system's plain queries, which
// cost a fraction of GetFileInformationByHandle (that one also asks the volume, every time).
struct FileFacts {
  DWORD attributes = 0;
  DWORD links = 0;
  unsigned long long index = 0;  // the file ID on its volume
};
bool ReadFileFacts(HANDLE handle, FileFacts& facts);

// Who a file or folder is: its volume and file ID, and its final path as the system resolves it,
// without prefix and trailing separator. The volume is the serial number that the open handle's
// own file system gives, 0 where it gives none: such a volume is nobody's to compare with.
struct Identity {
  DWORD volume = 0;
  unsigned long long index = 0;
  std::wstring finalPath;
};
// `attributes` are the object's own.
bool ReadIdentity(HANDLE handle, Identity& identity, DWORD& attributes);
// The same object: the same file on the same known volume, or, where IDs are not to be trusted, the
// same final path.
bool SameObject(const Identity& a, const Identity& b);

// A file that the program writes and nobody else: opened only where its name is a plain file of its
// own (no link, no second name of another file), made anew where missing, and kept open between
// writes so that nobody can swap it meanwhile. Where the name is anything else, nothing is written
// and the writes answer false, as for any write that fails. A file made with private rules gets
// access rules of its own, inheriting nothing from its folder (see PrivateSecurity):
// only SYSTEM and Administrators may change, rename or delete it, or give it another name.
class TOwnFile {
 public:
  enum class Rules { Inherited, Private };
  explicit TOwnFile(std::string path, Rules rules = Rules::Inherited) : path_(std::move(path)), rules_(rules) {}
  bool Open();  // true where the file is open (opened or made now, or open already)
  bool IsOpen() const { return toolkit::IsValid(file_); }
  bool Replace(const std::string& bytes);  // the whole content
  bool Append(const std::string& bytes);   // at the end; false where the file is not open
  void Close() { file_.reset(); }

 private:
  std::string path_;
  Rules rules_;
  toolkit::UniqueFile file_;
};

// Whether an open file is only itself: a plain file (no folder, no link) with one name, reached
// through no link on its path. Only such a file may be changed or deleted on its name's behalf.
// Where the system cannot tell its final path, it is not.
bool IsOnlyItself(HANDLE file, const std::wstring& path);

// Deletes a file that is only itself, through the handle that was checked, first clearing its
// attributes where clearAttributes asks for it; false, changing nothing, for anything else.
bool DeleteOwnFile(const std::wstring& path, bool clearAttributes);

// Deletes a handle's file or folder when it is closed; false where the system refuses.
bool DeleteOnClose(HANDLE handle);
// Sets the attributes of a handle's file; false where the system refuses.
bool SetAttributesOf(HANDLE handle, DWORD attributes);
// The name the system knows an open file by, in its native form ("\??\C:\..." or
// "\Device\...\..."): links followed, as the handle was opened.
std::wstring ObjectNameOf(HANDLE handle);

// Writes all of `bytes` at the file's position; false where a write fails. `done`, where given,
// counts the bytes that went through, also where the write stops short.
bool WriteAll(HANDLE file, const std::string& bytes, size_t* done = nullptr);

// Reads what is left of an open file; false where a read fails.
bool ReadAll(HANDLE file, std::string& bytes);

// The full path of the running program's file, whatever its length, exactly as the system names it.
std::wstring ModuleFileName();

// The running program's own file, however the path names it: long or short names, any case,
// relative to the current folder. Decided by the file's identity.
bool IsOwnProgramFile(const std::string& path);
bool IsOwnProgramFile(const std::wstring& path);

// Whether some process holds the file open without sharing its deletion, so that it could not go
// now: told by opening it for deletion (never deleting it), sharing everything. The name itself is
// opened, never what a link there leads to. False where the file is not there.
bool HeldWithoutDeleteSharing(const std::wstring& path);

// Whether two paths name the same file (links followed, as the system starts a program), by its
// volume and file ID; false where either is no file or its volume cannot be told.
bool IsSameFile(const std::wstring& a, const std::wstring& b);

// The serial number of the volume an open file or folder lies on, from the handle itself (a second
// name of a folder, a share or another drive letter, cannot lend it another volume's); 0 where the
// system cannot tell.
DWORD VolumeSerialOf(HANDLE handle);

// The final path of an open file or folder as the system resolves it (links followed), without the
// "\\?\" prefix; empty where the system cannot tell.
std::wstring FinalPathOf(HANDLE handle);
// The same for the file or folder a path names, opened through its links; empty where it cannot be
// opened.
std::wstring FinalPathOf(const std::wstring& path);

// A path in the comparable form of FinalPathOf: absolute, long names, no "\\?\" or "\\.\" prefix, no
// trailing separator. Case is kept; compare with SamePathText.
std::wstring ComparablePath(const std::wstring& path);

// Path texts compared as the file system compares names: without regard to case, in any language
// (toolkit::CompareIgnoringCase).
bool SamePathText(const std::wstring& a, const std::wstring& b);
// The order of path texts without regard to case, for sets and maps of paths.
struct PathTextLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};
// Whether `inner` lies somewhere inside the folder `outer` (both comparable paths), not `outer`
// itself; by text alone.
bool LiesInside(const std::wstring& inner, const std::wstring& outer);

// The absolute, normalised form of a path (".." resolved, "/" read as "\"), with short (8.3) names
// replaced by long ones where the path exists. Empty where the host cannot tell.
std::string FullPathName(const std::string& path);

}  // namespace ownership
