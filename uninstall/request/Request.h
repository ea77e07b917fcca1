// What a start asks for: the command line read once, at the start, into one Request that every part
// of the run is handed; the copy's command line that carries it on; the usage text; and the exit
// codes. Pure functions on 8-bit ANSI strings; no Windows headers, so they build and test natively.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace request {

// The copy's command line: its quoted path, a blank and "go".
std::string RelaunchCommandLine(const std::string& copyPath);

// Splits a command line the way the program reads its arguments: blanks (and other characters up to
// ' ') separate, double quotes group a run that may hold blanks and are removed. No escapes.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// A test of a path against the file system, e.g. "is this our own program file".
using PathTest = std::function<bool(const std::string&)>;

// The file that the front of an unquoted command line names when the system looks it up: ".exe" is
// appended where the last name holds no extension.
std::string ExecutableFileName(const std::string& front);

// The process's arguments, without its own name. An unquoted command line may spell that name with
// blanks: the shortest front text, ending at a blank or the end, whose file isOwnProgram accepts is
// the name, and the rest is split by SplitCommandLine. A quoted name, or a front that names no file
// of ours, is the first word by SplitCommandLine.
std::vector<std::string> ProgramArguments(const std::string& commandLine, const PathTest& isOwnProgram);

// What a start asks for, by the meaning of its arguments, each recognised in any case: "/S" or
// "/VERYSILENT" (no window at all), "/SILENT" (the progress window only), "/LOG=path" (or a bare
// "/LOG": a dated log in the temporary folder), "/?" (the
// usage text), and "/SUPPRESSMSGBOXES" and "/NORESTART", accepted and changing nothing. The copy's
// own start is "go", exactly and first, followed only by such switches. "/PLAN" or "/WHATIF" asks
// for the plan: the removal's judgement in the started process, which changes nothing (with any
// face; "/?" goes before it). Any other argument (a log
// path some records carry, a word of a program path the program could not tell as its own) changes
// nothing: the start asks and hands over, and nothing is ever removed in place.
enum class Role { FirstPhase, Copy, Usage, Plan };
enum class Face { Window, ProgressOnly, Silent };
struct Request {
  Role role = Role::FirstPhase;
  Face face = Face::Window;
  std::string logPath;    // empty: no log of the run
  bool datedLog = false;  // a bare "/LOG": a log with a dated name in the temporary folder
  bool plan = false;      // "/PLAN" or "/WHATIF" was given
};
Request RequestFor(const std::vector<std::string>& arguments);

// A path made absolute, from the folder the process was started in.
using PathMap = std::function<std::string(const std::string&)>;

// The request of the process's arguments (ProgramArguments), read once, at the start: RequestFor,
// with the log path made absolute by `absolute` before anything changes the working folder, so that
// a relative "/LOG=" lands in the folder the process was started in on every face (the copy, which
// starts elsewhere, is handed the absolute path).
Request ReadRequest(const std::vector<std::string>& arguments, const PathMap& absolute);

// The copy's command line: its quoted path, a blank, "go", and the switches that carry the face and
// the log path on to it.
std::string CopyCommandLine(const std::string& copyPath, const Request& request);

// The usage text that "/?" shows.
std::string UsageText();

// How a run ended, for its exit code. The code is judged by what remains of the series, never by
// how many lines were logged.
struct RunEnd {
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

// What the exit code means, and the code; and the same as the run log's last line.
std::string OutcomeText(int exitCode);
std::string OutcomeLine(int exitCode);

}  // namespace request
