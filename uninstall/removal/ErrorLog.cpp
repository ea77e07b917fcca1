#include "removal/ErrorLog.h"

#include "logtext/LogText.h"
#include "startup/Startup.h"

namespace removal {

const char kLogFile[] = "c:\\_pr_errLog.txt";
const char kEndOfLog[] = "end of file";

namespace {
const char kNeedsDllSearchUpdate[] =
    "This program needs Windows update KB2533623 (or Windows 8 or later) to keep DLLs beside it from "
    "loading. Nothing was removed.";
}  // namespace

void ErrorLog::Add(const std::string& line) {
  lines_.push_back(line);
  if (!writesFile_) return;
  // Rewriting the file for every new line after a failed write would cost time in the length of
  // the list: it is tried again once, whole, at the end.
  if (writeFailed_) return;
  // While the file is open and holds every earlier line, the new line is appended; otherwise (the
  // run's first line) the file is written whole, replacing what was there.
  if ((fileCurrent_ && file_.IsOpen()) ? file_.Append(logtext::LogLine(line)) : WriteWholeFile()) {
    fileCurrent_ = true;
    return;
  }
  fileCurrent_ = false;
  writeFailed_ = true;
}

bool ErrorLog::End() {
  if (!writesFile_) return true;
  if (writeFailed_) {
    fileCurrent_ = WriteWholeFile();
    writeFailed_ = false;
  }
  return fileCurrent_;
}

// The text is built only once the file is open: a name that cannot be opened costs nothing more.
bool ErrorLog::WriteWholeFile() { return file_.Open() && file_.Replace(logtext::LogFileText(lines_)); }

bool RestrictDllSearchOrLogWhy(HMODULE kernel) {
  if (startup::RestrictDllSearchToSystemFolder(kernel)) return true;
  ErrorLog log;
  log.Add(kNeedsDllSearchUpdate);
  log.Add(kEndOfLog);
  log.Close();
  return false;
}

}  // namespace removal
