#include "pathrules/pathrules.h"

#include <algorithm>
#include <iterator>

namespace pathrules {

namespace {

// Names' endings and Windows' own ini names, in upper case.
const char kProgramExtension[] = ".EXE";
const char* const kShortcutExtensions[] = {".LNK", ".PIF", ".URL"};
const char* const kWindowsIniNames[] = {"WIN.INI",      "SYSTEM.INI",  "CONTROL.INI", "PROGMAN.INI",
                                        "PROTOCOL.INI", "WINFILE.INI", "DESKTOP.INI"};
const char kCopyFolderPrefix[] = "tmp-";
const char kCopyFileName[] = "tmpkelbry316.exe";

bool IsSeparator(char c) { return c == '\\'; }

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrive(const std::string& path) { return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':'; }

bool IsUnc(const std::string& path) { return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]); }

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A name such as "UNINST.EXE" or "uninst.exe"; ".exe" alone names no program.
bool HasProgramExtension(const std::string& name) {
  const std::string folded = AsciiUpper(name);
  return folded.size() > std::string(kProgramExtension).size() && EndsWith(folded, kProgramExtension);
}

}  // namespace

std::string AsciiUpper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return text;
}

std::string FolderPart(const std::string& path) {
  std::string::size_type last = path.find_last_of("\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string CopyFolderName(unsigned long long random) {
  static const char kHex[] = "0123456789abcdef";
  std::string name = kCopyFolderPrefix;
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(random >> shift) & 0xF];
  return name;
}

std::string CopyFileName() { return kCopyFileName; }

std::vector<std::string> NameCandidates(const std::string& commandLine) {
  std::vector<std::string> candidates;
  std::string::size_type start = 0;
  while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
  for (std::string::size_type i = start + 1; i <= commandLine.size(); ++i) {
    const bool endsHere = i == commandLine.size() || IsBlank(commandLine[i]);
    if (endsHere && !IsBlank(commandLine[i - 1])) candidates.push_back(commandLine.substr(start, i - start));
  }
  return candidates;
}

std::string ProgramPathOf(const std::string& uninstallString) {
  if (!uninstallString.empty() && uninstallString[0] == '"') {
    std::string::size_type closing = uninstallString.find('"', 1);
    return uninstallString.substr(1, closing == std::string::npos ? std::string::npos : closing - 1);
  }
  // A value that begins with a blank is taken as it stands.
  if (uninstallString.empty() || IsBlank(uninstallString[0])) return uninstallString;
  for (const std::string& front : NameCandidates(uninstallString)) {
    if (front.find('"') != std::string::npos) break;  // quotes group by the host's rule from here on
    if (HasProgramExtension(FileNamePart(front))) return front;
  }
  return uninstallString;
}

std::string AppDirOf(const std::string& uninstallString) {
  std::string folder = FolderPart(ProgramPathOf(uninstallString));
  return IsAbsolute(folder) ? folder : std::string();
}

std::string ParentDirOf(const std::string& appDir) {
  if (appDir.empty()) return std::string();
  return FolderPart(appDir.substr(0, appDir.size() - 1) + ".txt");
}

bool IsAbsolute(const std::string& path) {
  if (HasDrive(path)) return path.size() >= 3 && IsSeparator(path[2]);
  if (!IsUnc(path)) return false;
  // "\\server\share": both names present.
  std::string::size_type shareStart = path.find('\\', 2);
  return shareStart != std::string::npos && shareStart > 2 && shareStart + 1 < path.size() &&
         !IsSeparator(path[shareStart + 1]);
}

bool HoldsWildcard(const std::string& path) {
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  const bool prefixed =
      path.size() >= 4 && slash(path[0]) && slash(path[1]) && (path[2] == '?' || path[2] == '.') && slash(path[3]);
  return path.find_first_of("?*", prefixed ? 4 : 0) != std::string::npos;
}

std::string FileNamePart(const std::string& path) { return path.substr(FolderPart(path).size()); }

bool IsShortcutName(const std::string& path) {
  const std::string name = AsciiUpper(FileNamePart(path));
  return std::any_of(std::begin(kShortcutExtensions), std::end(kShortcutExtensions), [&](const char* extension) {
    return name.size() > std::string(extension).size() && EndsWith(name, extension);
  });
}

bool IsSeriesIniName(const std::string& path) {
  const std::string name = AsciiUpper(FileNamePart(path));
  if (name.size() <= 4 || !EndsWith(name, ".INI")) return false;
  return std::none_of(std::begin(kWindowsIniNames), std::end(kWindowsIniNames),
                      [&](const char* windowsName) { return name == windowsName; });
}

}  // namespace pathrules
