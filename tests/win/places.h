// Where things are on this machine, and other spellings of a path: the shell's folders, the
// Windows folder, and a path upper-cased, shortened or made full as the system does it.
#pragma once

#include <string>

namespace places {

// A folder the shell reports (a CSIDL_ value), made where it is missing; fails the test where the
// shell has no such folder.
std::string ShellFolder(int csidl);
std::string WindowsFolder();
// The Public folder: the one above all users' Documents.
std::string PublicFolder();

// The path without trailing separators (a drive's root keeps its own).
std::string Trimmed(std::string path);
// Upper-cased by the code page's own case rules, beyond ASCII too.
std::string Upper(std::string text);
// The path's short (8.3) form; the path itself where the system gives none.
std::string ShortName(const std::string& path);
// The full path the system makes of it; empty where it makes none.
std::string FullPath(const std::string& path);

}  // namespace places
