// Text rules of the uninstaller: paths, folders, command lines and the log file's layout.
// Pure functions on 8-bit ANSI strings; no Windows headers, so they build and test natively.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pathrules {

// Text up to and including the last '\' or ':'; empty when neither occurs.
std::string FolderPart(const std::string& path);

// The name of a fresh copy folder: "tmp-" and the 16 hex digits of a random number, so that nobody
// can make it first on purpose.
std::string CopyFolderName(unsigned long long random);

// The copy's own file name inside its folder.
std::string CopyFileName();

// The copy's command line: its quoted path, a blank and "go".
std::string RelaunchCommandLine(const std::string& copyPath);

// Splits a command line the way the program reads its arguments: blanks (and other characters up to
// ' ') separate, double quotes group a run that may hold blanks and are removed. No escapes.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// A test of a path against the file system, e.g. "is this our own program file".
using PathTest = std::function<bool(const std::string&)>;

// The front texts of an unquoted command line that may be its program's name, shortest first: each
// text that ends right before a blank, then the whole line; leading blanks are not part of them.
std::vector<std::string> NameCandidates(const std::string& commandLine);

// The file that the front of an unquoted command line names when the system looks it up: ".exe" is
// appended where the last name holds no extension.
std::string ExecutableFileName(const std::string& front);

// The process's arguments, without its own name. An unquoted command line may spell that name with
// blanks: the shortest front text, ending at a blank or the end, whose file isOwnProgram accepts is
// the name, and the rest is split by SplitCommandLine. A quoted name, or a front that names no file
// of ours, is the first word by SplitCommandLine.
std::vector<std::string> ProgramArguments(const std::string& commandLine, const PathTest& isOwnProgram);

// What a start asks for, by the meaning of its arguments, each recognised in any case: "/S" or
// "/VERYSILENT" (no window at all), "/SILENT" (the progress window only), "/LOG=path", "/?" (the
// usage text), and "/SUPPRESSMSGBOXES" and "/NORESTART", accepted and changing nothing. The copy's
// own start is "go", exactly and first, followed only by such switches. Any other argument (a log
// path some records carry, a word of a program path the program could not tell as its own) changes
// nothing: the start asks and hands over, and nothing is ever removed in place.
enum class Role { FirstPhase, Copy, Usage };
enum class Face { Window, ProgressOnly, Silent };
struct Request {
  Role role = Role::FirstPhase;
  Face face = Face::Window;
  std::string logPath;    // empty: no log of the run
  bool datedLog = false;  // a bare "/LOG": a log with a dated name in the temporary folder
};
Request RequestFor(const std::vector<std::string>& arguments);

// The copy's command line: its quoted path, a blank, "go", and the switches that carry the face and
// the log path on to it.
std::string CopyCommandLine(const std::string& copyPath, const Request& request);

// The usage text that "/?" shows.
std::string UsageText();

// How a run ended, for its exit code. The code is judged by what remains of the series, never by
// how many lines were logged.
struct RunEnd {
  bool declined = false;    // the user closed the question or did not confirm
  bool copyFailed = false;  // the copy could not be made or started, or ended without an outcome
  bool hostError = false;   // a record value of a non-string type ended the run
  bool noRecord = false;    // there was no install record at all
  bool refused = false;     // the record names a folder the series cannot own
  bool aborted = false;     // stopped before the program folders for another reason
  bool remains = false;     // something a second run can finish is still there, or the record
};
namespace exitcode {
const int kRemoved = 0;              // nothing of the series remains, record included
const int kPartlyRemoved = 32;       // something stays that a second run can remove once it is free
const int kRefused = 13;             // the record names a folder the series cannot own
const int kDeclined = 1602;          // the user declined
const int kFatal = 1603;             // no copy, a copy without an outcome, a value of a wrong type
const int kNothingInstalled = 1605;  // no install record
const int kBadCommandLine = 1639;    // "/?" in a silent run: nothing shown, nothing removed
const int kAnotherRunning = 1618;    // another start of the program runs: nothing done
const int kNotElevated = 740;        // started without administrator rights: nothing done
}  // namespace exitcode
int ExitCodeFor(const RunEnd& end);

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

// The last name of a path: the text after its last '\' or ':'.
std::string FileNamePart(const std::string& path);

// A desktop shortcut is a shortcut file: its name ends in ".lnk", ".pif" or ".url", in any case.
bool IsShortcutName(const std::string& path);

// An ini file the series may own: its name ends in ".ini" (any case) and is none of the names
// Windows keeps for its own (win.ini, system.ini, desktop.ini, ...).
bool IsSeriesIniName(const std::string& path);

// True when inner is outer itself or lies anywhere below it.
bool IsSameOrInside(const std::string& inner, const std::string& outer);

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
std::string OutcomeLine(int exitCode);  // what the exit code means, and the code
// The dated name of the log a bare "/LOG" asks for, e.g. "Uninstall-20260307-090500.log".
std::string DatedLogName(const LocalTime& time);
// The first line of that log: where it is.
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
// Where some leftover can be finished by a second run: the record and the program file stay for it.
bool RetryCanFinishAny(const std::vector<Leftover>& leftovers);

}  // namespace pathrules
