// The program's report texts, the lines of its error list, and the error list of a run without any
// install record, as the tests expect them.
#pragma once

#include <string>
#include <vector>

namespace reports {

inline const char kSuccess[] = "Uninstall completed successfully!";
inline const char kOffer[] = "Uninstall was not completely successful. Would you like to view the errors?";

// The exit codes, as the README's table gives them to administrators.
inline const unsigned long kRemoved = 0;
inline const unsigned long kPartlyRemoved = 32;
inline const unsigned long kRefused = 13;
inline const unsigned long kDeclined = 1602;
inline const unsigned long kFatal = 1603;
inline const unsigned long kNothingInstalled = 1605;
inline const unsigned long kAnotherRunning = 1618;
inline const unsigned long kBadCommandLine = 1639;

// The last line of every error list and log file that holds a line at all.
inline const char kEndOfLog[] = "end of file";

// The last line of the list where the log file could not be written.
inline const char kLogNotWritten[] = "Could not write the log file c:\\_pr_errLog.txt";

// The first line where the first phase could not make or start the copy; the copy's path follows.
inline const char kCopyNotStarted[] = "Could not start uninstall copy ";

// `what` is "file" or "directory".
inline std::string Sharing(const std::string& what, const std::string& path) {
  return "Could not delete " + what + " " + path + " due to a sharing violation.";
}
inline std::string Protected(const std::string& folder) { return "Left protected folder " + folder + " untouched."; }
inline std::string Linked(const std::string& folder) { return "Left linked folder " + folder + " untouched."; }

// The removal pass with no record at all: every read fails, the pass aborts before the folders.
inline const std::vector<std::string> kNoRecordLines = {"Could not read inifile from registry.",
                                                        "Could not find or delete ini file",
                                                        "Could not read start menu folder from registry",
                                                        "Could not read shortcut on desktop from registry",
                                                        "Could not read uninstall directory from registry",
                                                        "Uninstall aborted at this point",
                                                        kEndOfLog};

}  // namespace reports
