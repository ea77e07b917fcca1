#include "pathrules.h"

namespace pathrules {

namespace {

const char kCopyFolderTail[] = "\\temp\\tmp";
const char kCopyFileName[] = "\\tmpkelbry316.exe";

bool IsSeparator(char c) { return c == '\\'; }

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char FoldCase(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
  // Latin small letters of code page 1252 (0xE0-0xFE, except the division sign 0xF7).
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 0x20);
  return c;
}

std::string FoldedWithoutTrailingSeparator(const std::string& path) {
  std::string folded;
  folded.reserve(path.size());
  for (char c : path) folded += FoldCase(c);
  if (!folded.empty() && IsSeparator(folded.back())) folded.pop_back();
  return folded;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrive(const std::string& path) { return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':'; }

bool IsUnc(const std::string& path) { return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]); }

}  // namespace

std::string FolderPart(const std::string& path) {
  std::string::size_type last = path.find_last_of("\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string TempCopyFolder(const std::string& iniDir) { return iniDir + kCopyFolderTail; }

std::string TempCopyPath(const std::string& iniDir) { return TempCopyFolder(iniDir) + kCopyFileName; }

std::string RelaunchCommandLine(const std::string& copyPath) { return "\"" + copyPath + "\" go"; }

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> arguments;
  std::string::size_type i = 0;
  const std::string::size_type n = commandLine.size();
  while (true) {
    while (i < n && IsBlank(commandLine[i])) ++i;
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    for (; i < n && (quoted || !IsBlank(commandLine[i])); ++i) {
      if (commandLine[i] == '"')
        quoted = !quoted;
      else
        argument += commandLine[i];
    }
    arguments.push_back(argument);
  }
  return arguments;
}

bool IsAutomaticRun(const std::vector<std::string>& arguments) { return arguments.size() == 1 && arguments[0] == "go"; }

Phase PhaseForArgumentCount(std::size_t count) {
  if (count == 0 || count == 3) return Phase::Relaunch;
  if (count == 1) return Phase::Removal;
  return Phase::Nothing;
}

std::string ProgramPathOf(const std::string& uninstallString) {
  if (uninstallString.empty() || uninstallString[0] != '"') return uninstallString;
  std::string::size_type closing = uninstallString.find('"', 1);
  return uninstallString.substr(1, closing == std::string::npos ? std::string::npos : closing - 1);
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

bool IsRootFolder(const std::string& path) {
  if (HasDrive(path)) return path.size() == 2 || (path.size() == 3 && IsSeparator(path[2]));
  if (!IsAbsolute(path)) return false;
  std::string trimmed = path;
  if (IsSeparator(trimmed.back())) trimmed.pop_back();
  std::string::size_type shareStart = trimmed.find('\\', 2);
  return trimmed.find('\\', shareStart + 1) == std::string::npos;
}

bool SameFolder(const std::string& a, const std::string& b) {
  return FoldedWithoutTrailingSeparator(a) == FoldedWithoutTrailingSeparator(b);
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  std::string in = FoldedWithoutTrailingSeparator(inner);
  std::string out = FoldedWithoutTrailingSeparator(outer);
  if (out.empty()) return false;
  if (in.size() < out.size() || in.compare(0, out.size(), out) != 0) return false;
  return in.size() == out.size() || IsSeparator(in[out.size()]);
}

std::string LogLine(const std::string& entry) { return entry + "\r\n"; }

std::string LogFileText(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += LogLine(entry);
  return text;
}

}  // namespace pathrules
