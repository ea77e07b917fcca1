// Text rules of the uninstaller: paths, folders, the copy's names and the log file's layout.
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

// A listed file name as a line may show it: each control character (below 0x20: a line break that
// would start a line of its own, say) becomes '?'.
std::string PrintableName(std::string name);

// The log file's bytes: every entry followed by CR LF, the last one too.
std::string LogLine(const std::string& entry);
std::string LogFileText(const std::vector<std::string>& entries);

// The lines of the log that "/LOG=path" asks for.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
std::string RunLogHeader(const LocalTime& time, const std::string& computer);
std::string FolderCountLine(const std::string& folder, unsigned deleted, unsigned listed);
// The dated name of the log a bare "/LOG" asks for, e.g. "Uninstall-20260307-090500.log".
std::string DatedLogName(const LocalTime& time);
// The first line of every such log: where it is.
std::string DatedLogLine(const std::string& path);

// What of the series stays after a run, and whether a second run can finish it: a file or folder
// held by another process can go once it is free; what the rules keep (a hidden file that is never
// listed, a folder the series did not make, a read-only shortcut, a link, a folder shared with
// another program) no run removes.
enum class LeftoverKind { RetryCanFinish, NoRetryCan };
struct Leftover {
  LeftoverKind kind = LeftoverKind::RetryCanFinish;
  std::string path;    // as the lines name it
  std::string reason;  // e.g. "in use by another process"
};
// "stays, a retry can finish it: C:\S\Game1\Xtras\CASTFX.X32: in use by another process"
std::string LeftoverLine(const Leftover& leftover);
// Its kind and reason, as a plan's line adds them: "a retry can finish it: in use by another process".
std::string LeftoverPlanText(const Leftover& leftover);
// Where some leftover can be finished by a second run: the record and the program file stay for it.
bool RetryCanFinishAny(const std::vector<Leftover>& leftovers);

// The lines of a plan: one item a line, a fixed word first for its kind, padded to one width, then
// the text (the removal's own line where the removal would write one, a reason in parentheses
// after it where the plan knows more).
enum class PlanWord {
  Plan,     // the heading: nothing was removed
  Step,     // a step of the removal, as its status line names it
  Count,    // a folder, with how many of its files would go
  Delete,   // a file, folder or the record that would go
  Stay,     // something that would stay, with the removal's line
  Keep,     // something that would stay where the removal writes no line for it (a hidden file)
  Refuse,   // what the removal would not touch: a link, a folder the series cannot own, another
            // program's folder, a file that is not the series'
  Missing,  // what the record does not name, or names but is not there
  Abort,    // the removal would stop here
  Error,    // a failure of the run itself (its log, a value of a wrong type)
  Outcome,  // what the removal would end with, and its exit code
};
const std::size_t kPlanWordWidth = 8;
const char* WordOf(PlanWord word);
std::string PlanLine(PlanWord word, const std::string& text);
std::string PlanHeadingText();  // the heading's text: nothing was removed
std::string PlanCountText(const std::string& folder, unsigned deleted, unsigned listed);

}  // namespace pathrules
