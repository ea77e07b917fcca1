// The log of a whole run that "/LOG=path" asks for: a header with the time and the computer's name,
// then each line as it happens (steps, folders with their counts, failures), the outcome and the
// exit code. It is written by the same rules as the error log file: never through a link, never
// over anything but a plain file of one name, kept open between lines.
#pragma once

#include <string>
#include <vector>

#include "ownership/FileRules.h"

namespace removal {

class RunLog {
 public:
  enum class Start { Anew, Continuing };  // replaces the file, or adds to what a run wrote there
  RunLog(std::string path, Start start);

  bool Wanted() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // Writes the line; after a failed write nothing more is tried.
  void Line(const std::string& text);
  bool Failed() const { return failed_; }
  // Where the log's file lies at or below one of `folders` (absolute, each the removal's to purge),
  // as the system resolves the paths, it is closed and nothing more is written: a file the run
  // holds open would keep those folders, and with them the whole series, for ever.
  void KeepOutOf(const std::vector<std::string>& folders);
  void Close() { file_.Close(); }

 private:
  std::string path_;
  Start start_;
  ownership::TOwnFile file_;
  bool begun_ = false;
  bool failed_ = false;
};

// A first process whose copy ended without telling its outcome says so after whatever the copy
// wrote in the run's log at `path` (none where empty), with the exit code that follows.
void NoteCopyEndedWithoutOutcome(const std::string& path);

// A run that ends before it begins (declined at the question, another run under way, nobody to see
// its question, no administrator rights) says why in the run's log at `path` (none where empty),
// with its exit code; with toErrorLog the line goes to c:\_pr_errLog.txt too, by its usual rules.
// A start that found another run under way adds to the log (Continuing): that run may be writing it.
void NoteEndedBeforeTheRun(const std::string& path, const std::string& why, int exitCode, bool toErrorLog,
                           RunLog::Start start = RunLog::Start::Anew);

}  // namespace removal
