// The layout of what the uninstaller writes for people: the error log's and the run log's lines,
// what stays behind as those lines name it, and the plan's lines. Pure functions on 8-bit ANSI
// strings; no Windows headers, so they build and test natively.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace logtext {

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

}  // namespace logtext
