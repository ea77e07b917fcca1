// The removal of the series as an engine of its own: ini file, Start-menu folder, desktop shortcut,
// program folders and install record, in that order. It knows no window and no control: it tells
// an observer what it does, holds its own error lines, writes the log file from them, and ends with
// an outcome. No exception crosses it; a host error (a record value of a non-string type) is an
// outcome too.
#pragma once

#include <string>
#include <vector>

#include "Ownership.h"

namespace removal {

// What the run's common start and the removal pass take from the record.
struct RunState {
  std::string RecordKey;
  std::string IniFile;  // the "IniFile" value as read at the run's start; empty when missing
  std::string IniDir;
  std::string AppDir;
  std::string VideosDir;
  std::string XtrasDir;
  std::string ParentDir;
};

enum class Ending {
  Completed,  // every step ran; something may still remain (Outcome::remains)
  Aborted,    // stopped before the program folders (no usable "UninstallString", or a program folder
              // the series cannot own); the record stays
  HostError,  // a host error ended the run (Outcome::hostError holds its message)
};

// What of the series is still on the machine when the run ends, judged by looking, not by lines.
struct Remains {
  bool iniFile = false;
  bool startMenuFolder = false;
  bool desktopShortcut = false;
  bool programFolders = false;  // anything of the program folders the record names
  bool record = false;          // the install record's key
  bool Any() const { return iniFile || startMenuFolder || desktopShortcut || programFolders || record; }
};

struct Outcome {
  Ending ending = Ending::Completed;
  bool noRecord = false;  // there was no install record at all
  bool refused = false;   // aborted because the record names a folder the series cannot own
  std::string hostError;  // the host error's message, e.g. "Invalid data type for 'IniFile'"
  Remains remains;
  std::vector<std::string> lines;  // every line logged, in order, as the log file holds them
};

// What a face of the removal is told, on the removal's own thread, as it happens.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void OnStatus(const std::string& text) = 0;              // a status text, without the "..." a window adds
  virtual void OnLine(const std::string& line) = 0;                // an error line, as logged
  virtual void OnProgress(unsigned deleted, unsigned listed) = 0;  // files deleted against listed so far
  virtual void OnIdle() {}  // called often during long steps: a window lets itself answer here
  virtual void OnEnd(const Outcome& outcome) = 0;
};

}  // namespace removal
