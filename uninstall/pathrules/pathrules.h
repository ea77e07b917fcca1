// Text rules of the uninstaller: paths, folders, record files' names and the copy's names.
// Pure functions on 8-bit ANSI strings; no Windows headers, so they build and test natively.
#pragma once

#include <string>
#include <vector>

namespace pathrules {

// The text with its ASCII letters in upper case, every other byte as it is: the one case rule of the
// pure rules, whose texts compared without case (extensions, Windows' own ini names, switches) are
// all ASCII. Names in general are compared by the system's rules (ownership::SamePathText).
std::string AsciiUpper(std::string text);

// Text up to and including the last '\' or ':'; empty when neither occurs.
std::string FolderPart(const std::string& path);

// The name of a fresh copy folder: "tmp-" and the 16 hex digits of a random number, so that nobody
// can make it first on purpose.
std::string CopyFolderName(unsigned long long random);

// The copy's own file name inside its folder.
std::string CopyFileName();

// The front texts of an unquoted command line that may be its program's name, shortest first: each
// text that ends right before a blank, then the whole line; leading blanks are not part of them.
std::vector<std::string> NameCandidates(const std::string& commandLine);

// The program file an "UninstallString" names, read from its text alone, as a person reads it: the
// text inside the first pair of quotes when the value begins with a quote; otherwise the shortest
// front of the value, ending at a blank or at its end, whose last name ends in ".exe" (any case),
// whatever follows it. A name without ".exe" is never completed with it, as the system's search
// would. An unquoted value with no such front is taken literally, whole.
std::string ProgramPathOf(const std::string& uninstallString);

// The program folder an "UninstallString" names: the folder of its program file, or empty when that
// names no absolute folder. Nothing on disk changes it.
std::string AppDirOf(const std::string& uninstallString);

// The folder that contains appDir (which ends with '\').
std::string ParentDirOf(const std::string& appDir);

// "C:\..." or "\\server\share...": a path that does not depend on the current drive or folder.
bool IsAbsolute(const std::string& path);

// A path holding '?' or '*' (beyond a leading "\\?\" or "\\.\"), which no file's name may hold:
// where the code page lacks a character of a name, its ANSI form holds '?' there. It names no file.
bool HoldsWildcard(const std::string& path);

// The last name of a path: the text after its last '\' or ':'.
std::string FileNamePart(const std::string& path);

// A desktop shortcut is a shortcut file: its name ends in ".lnk", ".pif" or ".url", in any case.
bool IsShortcutName(const std::string& path);

// An ini file the series may own: its name ends in ".ini" (any case) and is none of the names
// Windows keeps for its own (win.ini, system.ini, desktop.ini, ...).
bool IsSeriesIniName(const std::string& path);

}  // namespace pathrules
