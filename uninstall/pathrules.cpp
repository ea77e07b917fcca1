/*
 * Holds the uninstaller's text rules: it works on the strings it is given and opens no file
 * itself. A command line is split into arguments, RequestFor turns them into a Request, and
 * CopyCommandLine writes a request out again for the copy, so those two must agree on every
 * switch. The install record's uninstall string goes through ProgramPathOf, AppDirOf and
 * ParentDirOf to give the folders, while other checks judge file names and compare paths. The last
 * part words the log's lines and the exit codes' meanings.
 */
#include "pathrules.h"

#include <algorithm>
#include <iterator>

namespace pathrules {

namespace {

const char kCopyFolderPrefix[] = "tmp-";
const char kCopyFileName[] = "tmpkelbry316.exe";
const char kCopyArgument[] = "go";
// Switches, in upper case; a switch is recognised in any case.
// The first of the silent switches is the one the copy is handed.
const char* const kSilentSwitches[] = {"/S", "/VERYSILENT"};
// Compared with the argument after Upper, so each switch here must be written in upper case or it
// would never match.
const char kProgressOnlySwitch[] = "/SILENT";
const char kLogSwitch[] = "/LOG=";
const char kBareLogSwitch[] = "/LOG";
const char kDatedLogPrefix[] = "Uninstall-";
const char kUsageSwitch[] = "/?";
const char* const kAcceptedSwitches[] = {"/SUPPRESSMSGBOXES", "/NORESTART"};
// The \xE9 is one byte of code page 1252. A hex escape runs on for as long as hex digits follow,
// and it ends here only because 'l' is none.
const char kLogTitle[] = "Uninstall of the Tav\xE9lin Edu Series";
// What each exit code means, for the log's last lines.
const struct {
  int code;
  const char* meaning;
} kExitCodeMeanings[] = {
    {0, "removed: nothing of the series remains"},
    {32, "partly removed: run it again once the files named above are free"},
    {13, "refused: the record names a folder the series cannot own"},
    {1602, "declined"},
    {1603, "failed"},
    {1605, "not installed: there is no install record"},
    {1639, "not run: usage asked of a silent run"},
    {1618, "not run: another start of the uninstaller is running"},
    {740, "not run: administrator rights are needed"},
};
// The exit codes are written out by hand here and again in kExitCodeMeanings, so a changed code or
// meaning has to be changed in both.
const char kUsage[] =
    "Removes the Tav\xE9lin Edu Series: its ini file, Start-menu folder, desktop shortcut, program "
    "folders and install record.\r\n\r\n"
    "UNINST.EXE [/S | /VERYSILENT | /SILENT] [/LOG=path] [/SUPPRESSMSGBOXES] [/NORESTART]\r\n\r\n"
    "(none): asks, then shows each step and the result.\r\n"
    "/S, /VERYSILENT: no window at all; nothing is asked.\r\n"
    "/SILENT: only the progress window; nothing is asked.\r\n"
    "/LOG=path: a log of the whole run in that file.\r\n"
    "/SUPPRESSMSGBOXES, /NORESTART: accepted; they change nothing.\r\n\r\n"
    "Exit codes: 0 removed; 32 partly removed (run it again once the files named in the log are "
    "free); 13 refused (the record names a folder the series cannot own); 1602 declined; 1603 "
    "failed; 1605 not installed; 1639 this text was asked for (nothing removed).";
const char kProgramExtension[] = ".EXE";
// Upper case, because they are compared with names that went through Folded.
const char* const kShortcutExtensions[] = {".LNK", ".PIF", ".URL"};
// Ini files of Windows itself and of its shell, in upper case.
const char* const kWindowsIniNames[] = {"WIN.INI",      "SYSTEM.INI",  "CONTROL.INI", "PROGMAN.INI",
                                        "PROTOCOL.INI", "WINFILE.INI", "DESKTOP.INI"};

bool IsSeparator(char c) { return c == '\\'; }

// Counts tabs and other control characters as blanks too. Without the unsigned cast, bytes from
// 0x80 up would be negative where char is signed, and accented letters would split words.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Folds without asking the locale, so the result is the same on every machine: 0xE9 becomes 0xC9,
// and a byte outside both ranges stays as it is.
char FoldCase(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
  // Latin small letters of code page 1252 (0xE0-0xFE, except the division sign 0xF7).
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 0x20);
  return c;
}

// Brings two spellings of a folder to one form: "C:\Edu\" and "c:\edu" both give "C:\EDU". One
// separator at most is dropped, so "C:\" becomes "C:".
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

std::string Folded(const std::string& text) {
  std::string folded;
  for (char c : text) folded += FoldCase(c);
  return folded;
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// tail.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A name such as "UNINST.EXE" or "uninst.exe"; ".exe" alone names no program.
bool HasProgramExtension(const std::string& name) {
  const std::string folded = Folded(name);
  return folded.size() > std::string(kProgramExtension).size() && EndsWith(folded, kProgramExtension);
}

}  // namespace

// Keeps the final separator, so that FileNamePart can cut the path at exactly this length.
// "C:\Edu\a.ini" gives "C:\Edu\", "C:a.ini" gives "C:", and a bare name gives an empty text.
std::string FolderPart(const std::string& path) {
  std::string::size_type last = path.find_last_of("\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// Writes all 64 bits as 16 digits, highest first with leading zeros kept, so each name has the
// same length: 0x1F ends in "001f".
std::string CopyFolderName(unsigned long long random) {
  static const char kHex[] = "0123456789abcdef";
  std::string name = kCopyFolderPrefix;
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(random >> shift) & 0xF];
  return name;
}

std::string CopyFileName() { return kCopyFileName; }

// The word after the path must stay equal to kCopyArgument, by which RequestFor recognises the
// copy. The quotes keep a path with blanks in one argument.
std::string RelaunchCommandLine(const std::string& copyPath) { return "\"" + copyPath + "\" go"; }

// Quotes only switch grouping on and off and are dropped, even in mid-word: /LOG="D:\a b.log"
// becomes the one argument /LOG=D:\a b.log. A backslash escapes nothing, and a missing closing
// quote lets the last argument run to the end.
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
    // Pushed even when empty, so a pair of quotes with nothing between them still counts as an
    // argument.
    arguments.push_back(argument);
  }
  return arguments;
}

std::vector<std::string> NameCandidates(const std::string& commandLine) {
  std::vector<std::string> candidates;
  std::string::size_type start = 0;
  while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
  for (std::string::size_type i = start + 1; i <= commandLine.size(); ++i) {
    const bool endsHere = i == commandLine.size() || IsBlank(commandLine[i]);
    // In a run of blanks only the first one ends a candidate, so none ends in a blank and none is
    // listed twice.
    if (endsHere && !IsBlank(commandLine[i - 1])) candidates.push_back(commandLine.substr(start, i - start));
  }
  return candidates;
}

std::string ExecutableFileName(const std::string& front) {
  std::string::size_type lastName = front.find_last_of("\\:");
  lastName = lastName == std::string::npos ? 0 : lastName + 1;
  return front.find('.', lastName) == std::string::npos ? front + ".exe" : front;
}

std::vector<std::string> ProgramArguments(const std::string& commandLine, const PathTest& isOwnProgram) {
  std::string::size_type start = 0;
  while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
  if (start < commandLine.size() && commandLine[start] != '"') {
    for (const std::string& front : NameCandidates(commandLine)) {
      if (front.find('"') != std::string::npos) break;  // quotes group by the host's rule from here on
      // Candidates begin after the leading blanks, so start has to be added to land just behind
      // the name.
      if (isOwnProgram(ExecutableFileName(front))) return SplitCommandLine(commandLine.substr(start + front.size()));
    }
  }
  // Reached when the line begins with a quote or no front part is the program: the first word then
  // counts as the program's name.
  std::vector<std::string> words = SplitCommandLine(commandLine);
  if (!words.empty()) words.erase(words.begin());
  return words;
}

namespace {

// Changes ASCII letters only and keeps the length, so a position found in the upper-case text also
// fits the original argument.
std::string Upper(const std::string& text) {
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return upper;
}

// A text shorter than the head is simply unequal, since compare stops at the text's end.
bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

template <std::size_t N>
bool IsOneOf(const std::string& text, const char* const (&texts)[N]) {
  return std::any_of(std::begin(texts), std::end(texts), [&](const char* one) { return text == one; });
}

// Reads one switch into the request; false where the argument is none of the switches.
bool ReadSwitch(const std::string& argument, Request& request) {
  const std::string upper = Upper(argument);
  if (IsOneOf(upper, kSilentSwitches)) {
    request.face = Face::Silent;
  } else if (upper == kProgressOnlySwitch) {
    // The silent face outranks this one in either order: "/S /SILENT" stays silent because the
    // face is no longer Window, and "/SILENT /S" is overwritten above.
    if (request.face == Face::Window) request.face = Face::ProgressOnly;
  } else if (StartsWith(upper, kLogSwitch)) {
    // Cut from the original argument, not the upper-case one, so the path keeps its spelling. Each
    // of the two log switches undoes the other, so the last one given counts.
    request.logPath = argument.substr(std::string(kLogSwitch).size());
    request.datedLog = false;
  } else if (upper == kBareLogSwitch) {
    request.logPath.clear();
    request.datedLog = true;
  } else if (upper == kUsageSwitch) {
    request.role = Role::Usage;
  } else {
    return IsOneOf(upper, kAcceptedSwitches);
  }
  return true;
}

}  // namespace

// An argument that is no known switch does not stop the reading, and the switches around it still
// take effect. It does, however, keep the run from being taken for the copy.
Request RequestFor(const std::vector<std::string>& arguments) {
  Request request;
  bool onlySwitches = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The word counts only in first place and in this exact case; anywhere else it goes to
    // ReadSwitch, which does not know it.
    if (i == 0 && arguments[0] == kCopyArgument) continue;
    if (!ReadSwitch(arguments[i], request)) onlySwitches = false;
  }
  // Decided after the loop, since any later argument can still rule the copy out: "go /S" is the
  // copy, while "go /?" asks for the usage text and "go x" is neither.
  if (request.role != Role::Usage && onlySwitches && !arguments.empty() && arguments[0] == kCopyArgument)
    request.role = Role::Copy;
  return request;
}

// Writes the request so that RequestFor, run in the copy, reads back the same face and log path,
// for example "C:\t\c.exe" go /SILENT "/LOG=D:\a b.log". A dated log is passed on only through a
// filled logPath.
std::string CopyCommandLine(const std::string& copyPath, const Request& request) {
  std::string commandLine = RelaunchCommandLine(copyPath);
  if (request.face == Face::Silent) commandLine += std::string(" ") + kSilentSwitches[0];
  if (request.face == Face::ProgressOnly) commandLine += std::string(" ") + kProgressOnlySwitch;
  // The path holds no quote (the split removed them), so quotes keep its blanks in one argument.
  if (!request.logPath.empty()) commandLine += std::string(" \"") + kLogSwitch + request.logPath + "\"";
  return commandLine;
}

std::string UsageText() { return kUsage; }

// The order of the tests decides where several flags are set: a refused run that was also aborted
// reports the refusal, and what remains matters only when nothing above it applies.
int ExitCodeFor(const RunEnd& end) {
  if (end.declined) return exitcode::kDeclined;
  if (end.copyFailed || end.hostError) return exitcode::kFatal;
  if (end.noRecord) return exitcode::kNothingInstalled;
  if (end.refused) return exitcode::kRefused;
  if (end.aborted) return exitcode::kFatal;
  return end.remains ? exitcode::kPartlyRemoved : exitcode::kRemoved;
}

// Takes the text between the quotes, or all after the first quote where none closes it. Unquoted,
// "C:\My App\UNINST.EXE /S" gives its shortest front part with a program extension, "C:\My
// App\UNINST.EXE"; with no such part the whole value is returned.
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

// The result ends in a backslash, which ParentDirOf relies on. A value without an absolute folder,
// such as a bare "UNINST.EXE", gives an empty text.
std::string AppDirOf(const std::string& uninstallString) {
  std::string folder = FolderPart(ProgramPathOf(uninstallString));
  return IsAbsolute(folder) ? folder : std::string();
}

// Expects the closing separator and replaces it with an ending, so the folder's own name becomes a
// file name that FolderPart cuts off: "C:\Edu\App\" turns into "C:\Edu\App.txt" and gives
// "C:\Edu\".
std::string ParentDirOf(const std::string& appDir) {
  if (appDir.empty()) return std::string();
  return FolderPart(appDir.substr(0, appDir.size() - 1) + ".txt");
}

bool IsAbsolute(const std::string& path) {
  // "C:name" is relative to the drive's current folder, so a separator must follow the colon.
  if (HasDrive(path)) return path.size() >= 3 && IsSeparator(path[2]);
  if (!IsUnc(path)) return false;
  // "\\server\share": both names present.
  std::string::size_type shareStart = path.find('\\', 2);
  // A separator at position 2 would mean an empty server name, as in "\\\share", and the last two
  // tests ask for at least one character of the share's name.
  return shareStart != std::string::npos && shareStart > 2 && shareStart + 1 < path.size() &&
         !IsSeparator(path[shareStart + 1]);
}

std::string FileNamePart(const std::string& path) { return path.substr(FolderPart(path).size()); }

bool IsShortcutName(const std::string& path) {
  const std::string name = Folded(FileNamePart(path));
  return std::any_of(std::begin(kShortcutExtensions), std::end(kShortcutExtensions), [&](const char* extension) {
    return name.size() > std::string(extension).size() && EndsWith(name, extension);
  });
}

bool IsSeriesIniName(const std::string& path) {
  const std::string name = Folded(FileNamePart(path));
  // The name must be longer than its extension, so ".ini" alone is refused.
  if (name.size() <= 4 || !EndsWith(name, ".INI")) return false;
  return std::none_of(std::begin(kWindowsIniNames), std::end(kWindowsIniNames),
                      [&](const char* windowsName) { return name == windowsName; });
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  std::string in = FoldedWithoutTrailingSeparator(inner);
  std::string out = FoldedWithoutTrailingSeparator(outer);
  // An empty outer folder would otherwise be the beginning of every path and seem to contain them
  // all.
  if (out.empty()) return false;
  if (in.size() < out.size() || in.compare(0, out.size(), out) != 0) return false;
  // The next character must be a separator, or "C:\Edu2" would count as inside "C:\Edu".
  return in.size() == out.size() || IsSeparator(in[out.size()]);
}

// Keeps a name with a line break in it from splitting its log line. Accented letters stay, since
// the bytes are compared unsigned.
std::string PrintableName(std::string name) {
  std::replace_if(
      name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }, '?');
  return name;
}

std::string LogLine(const std::string& entry) { return entry + "\r\n"; }

std::string LogFileText(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += LogLine(entry);
  return text;
}

namespace {

// Gives the last two digits of a number that is not negative, so 7 becomes "07".
std::string TwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

std::string RunLogHeader(const LocalTime& t, const std::string& computer) {
  return std::string(kLogTitle) + ", " + std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) +
         " " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second) + ", computer " + computer;
}

std::string FolderCountLine(const std::string& folder, unsigned deleted, unsigned listed) {
  return "  " + std::to_string(deleted) + " of " + std::to_string(listed) + " files deleted in " + folder;
}

std::string OutcomeLine(int exitCode) {
  // Stays for a code that the table does not list; the number is still printed after it.
  std::string meaning = "unknown";
  for (const auto& known : kExitCodeMeanings)
    if (known.code == exitCode) meaning = known.meaning;
  return "Outcome: " + meaning + "; exit code " + std::to_string(exitCode);
}

// Uses no colon between the time's parts, as Windows allows none in a file name. The fixed widths
// make the names sort by time.
std::string DatedLogName(const LocalTime& t) {
  return std::string(kDatedLogPrefix) + std::to_string(t.year) + TwoDigits(t.month) + TwoDigits(t.day) + "-" +
         TwoDigits(t.hour) + TwoDigits(t.minute) + TwoDigits(t.second) + ".log";
}

std::string DatedLogLine(const std::string& path) { return "Log file: " + path; }

std::string LeftoverLine(const Leftover& leftover) {
  const char* kind = leftover.kind == LeftoverKind::RetryCanFinish ? "stays, a retry can finish it: "
                                                                     : "stays, no retry can remove it: ";
  return kind + leftover.path + ": " + leftover.reason;
}

// False for an empty list, so a run with no leftovers never suggests a retry.
bool RetryCanFinishAny(const std::vector<Leftover>& leftovers) {
  return std::any_of(leftovers.begin(), leftovers.end(),
                     [](const Leftover& leftover) { return leftover.kind == LeftoverKind::RetryCanFinish; });
}

}  // namespace pathrules
