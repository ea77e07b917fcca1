// File-system mechanism: the folder test, the change of the current directory, and texts between the
// ANSI code page and UTF-16. What may be deleted, written or started is decided in
// uninstall/ownership/, never here.
#pragma once

#include <optional>
#include <string>

namespace toolkit {

bool FolderExists(const std::string& path);

// Changes the current directory; raises EInOutError where the host refuses.
void ChDir(const std::string& folder);

// Texts between the ANSI code page and UTF-16. The ANSI form of a wide text never maps a character
// the code page lacks onto a look-alike ("\" for a fullwidth reverse solidus): it becomes "?".
std::wstring Widened(const std::string& text);
std::string Narrowed(const std::wstring& text);
// The ANSI form of a wide text, only where the code page holds every character exactly: no
// look-alike, no default character, and the ANSI text reads back as the same wide text. Nothing
// where it does not: a name the code page cannot hold is no name.
std::optional<std::string> ExactlyNarrowed(const std::wstring& text);

// Texts compared as the file system compares names: code unit by code unit, each upper-cased by the
// system's own table, the same in every locale (CompareStringOrdinal, ignoring case). Less than,
// equal to or greater than 0 as `a` sorts before, with or after `b`.
int CompareIgnoringCase(const std::wstring& a, const std::wstring& b);

}  // namespace toolkit
