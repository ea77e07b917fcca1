// File-system services the program needs beyond the plain Win32 calls.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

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

// Writes the bytes to a file that is only itself: a plain file with one name, reached through no
// link. It is created where missing; otherwise it is replaced (append false) or extended (append
// true). Where the name is a link, a folder or a second name of another file, nothing is written and
// the answer is false, as for any write that fails.
bool WriteOwnFile(const std::string& path, const std::string& bytes, bool append);

// Reads what is left of an open file; false where a read fails.
bool ReadAll(HANDLE file, std::string& bytes);

// Reads a whole file, sharing it with every other reader and writer; false on failure.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

// The full path of the running program's file, whatever its length, exactly as the system names it.
std::wstring ModuleFileName();

// The final path of an open file or folder as the system resolves it (links followed), without the
// "\\?\" prefix; empty where the system cannot tell or lacks the call.
std::wstring FinalPathOf(HANDLE handle);

// A path in the comparable form of FinalPathOf: absolute, long names, no "\\?\" or "\\.\" prefix, no
// trailing separator. Case is kept; compare with SamePathText.
std::wstring ComparablePath(const std::wstring& path);

// Path texts compared as the file system compares names: without regard to case, in any language.
bool SamePathText(const std::wstring& a, const std::wstring& b);

// The absolute, normalised form of a path (".." resolved, "/" read as "\"), with short (8.3) names
// replaced by long ones where the path exists. Empty where the host cannot tell.
std::string FullPathName(const std::string& path);

}  // namespace toolkit
