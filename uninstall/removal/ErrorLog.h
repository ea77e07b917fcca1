// The error lines of one run and the log file c:\_pr_errLog.txt written from them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ownership/FileRules.h"

namespace removal {

// The log file's name, as the program writes and names it.
extern const char kLogFile[];
// The last line of a log file that holds any line.
extern const char kEndOfLog[];

// Holds the lines in the order logged. The run's first line writes the log file anew, replacing
// what an earlier process left; each later line is appended while the file holds every earlier
// one. After a write that fails nothing more is written until the list ends (End), when the whole
// file is tried once more. A run that logs nothing leaves an existing file untouched.
class ErrorLog {
 public:
  // Without `writesFile` the lines are only held: a plan changes no file but the run's log.
  explicit ErrorLog(bool writesFile = true)
      : file_(kLogFile, ownership::TOwnFile::Rules::Private), writesFile_(writesFile) {}

  void Add(const std::string& line);
  // Tries the whole file once more where a write failed; true where it holds exactly the lines.
  bool End();
  void Close() { file_.Close(); }

  const std::vector<std::string>& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }

 private:
  bool WriteWholeFile();

  std::vector<std::string> lines_;
  ownership::TOwnFile file_;  // open from the run's first line to the run's end
  bool fileCurrent_ = false;  // the file holds exactly the lines
  bool writeFailed_ = false;  // a write failed: the next try is at the end of the list
  bool writesFile_;
};

// Restricts the DLL search to the system folder, through the call `kernel` exports
// (startup::RestrictDllSearchToSystemFolder). Where the system cannot, the log file is written by
// the rules above with the one line that says why, then "end of file", and the answer is false: the
// program then shows nothing, removes nothing and ends with the fatal exit code.
bool RestrictDllSearchOrLogWhy(HMODULE kernel);

}  // namespace removal
