// File-system services the program needs beyond the plain Win32 calls.
#pragma once

#include <windows.h>

#include <string>

#include <vector>
#include "Handles.h"

namespace toolkit {

bool FolderExists(const std::string& path);

// Changes the current directory; raises EInOutError where the host refuses.
void ChDir(const std::string& folder);

// The current directory as the host reports it: no trailing separator except at a drive root. In
// the ANSI code page, with "?" for what it lacks.
std::string CurrentDirectory();

// Creates the folder with every missing parent; true when it exists afterwards. Where `created` is
// given, each folder this call made itself is appended to it, outermost first: a folder that existed
// before, or that another process made meanwhile, is not.
bool ForceDirectories(const std::string& folder, std::vector<std::string>* created = nullptr);

// Texts between the ANSI code page and UTF-16. The ANSI form of a wide text never maps a character
// the code page lacks onto a look-alike ("\" for a fullwidth reverse solidus): it becomes "?".
std::wstring Widened(const std::string& text);
std::string Narrowed(const std::wstring& text);

// A file that the program writes and nobody else: opened only where its name is a plain file of its
// own (no link, no second name of another file), made anew where missing, and kept open between
// writes so that nobody can swap it meanwhile. Where the name is anything else, nothing is written
// and the writes answer false, as for any write that fails.
class TOwnFile {
 public:
  explicit TOwnFile(std::string path) : path_(std::move(path)) {}
  bool Replace(const std::string& bytes);  // the whole content
  bool Append(const std::string& bytes);   // at the end; false where the file is not open
  void Close() { file_.reset(); }

 private:
  bool Open();
  std::string path_;
  UniqueHandle file_;
};

// Whether an open file is only itself: a plain file (no folder, no link) with one name, reached
// through no link on its path. Only such a file may be changed or deleted on its name's behalf.
bool IsOnlyItself(HANDLE file, const std::wstring& path);

// Sets the attributes of a file that is only itself, through the handle that was checked; false,
// changing nothing, for anything else.
bool SetOwnFileAttributes(const std::wstring& path, DWORD attributes);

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

// Reads what is left of an open file; false where a read fails.
bool ReadAll(HANDLE file, std::string& bytes);

// Reads a whole file, sharing it with every other reader and writer; false on failure.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

// The full path of the running program's file, whatever its length, exactly as the system names it.
std::wstring ModuleFileName();

// What the file system says of an open file or folder. Read with the system's plain queries, which
// cost a fraction of GetFileInformationByHandle (that one also asks the volume, every time).
struct FileFacts {
  DWORD attributes = 0;
  DWORD links = 0;
  unsigned long long index = 0;  // the file ID on its volume
};
bool ReadFileFacts(HANDLE handle, FileFacts& facts);

// The serial number of the volume a path lies on, asked once per volume.
DWORD VolumeSerialOf(const std::wstring& path);

// The final path of an open file or folder as the system resolves it (links followed), without the
// "\\?\" prefix; empty where the system cannot tell or lacks the call.
std::wstring FinalPathOf(HANDLE handle);
bool HasFinalPathLookup();

// Whether a folder's listing marks the links among its files. Windows does (a reparse point); Wine 8
// shows a Unix link to a file as a plain file, and deleting it there deletes what it points to.
bool ListingsShowFileLinks();

// A path in the comparable form of FinalPathOf: absolute, long names, no "\\?\" or "\\.\" prefix, no
// trailing separator. Case is kept; compare with SamePathText.
std::wstring ComparablePath(const std::wstring& path);

// Path texts compared as the file system compares names: without regard to case, in any language.
bool SamePathText(const std::wstring& a, const std::wstring& b);
// The form in which equal path texts are equal strings, for sets and maps.
std::wstring PathKey(std::wstring path);

// The absolute, normalised form of a path (".." resolved, "/" read as "\"), with short (8.3) names
// replaced by long ones where the path exists. Empty where the host cannot tell.
std::string FullPathName(const std::string& path);

// A file that is not a folder.
bool FileExists(const std::string& path);

}  // namespace toolkit
