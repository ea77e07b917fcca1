// The program's report texts and the error list of a run without any install record, as the tests
// expect them.
#pragma once

#include <string>
#include <vector>

namespace reports {

inline const char kSuccess[] = "Uninstall completed successfully!";
inline const char kOffer[] = "Uninstall was not completely successful. Would you like to view the errors?";

// The removal pass with no record at all: every read fails, the pass aborts before the folders.
inline const std::vector<std::string> kNoRecordLines = {"Could not read inifile from registry.",
                                                        "Could not find or delete ini file",
                                                        "Could not read start menu folder from registry",
                                                        "Could not read shortcut on desktop from registry",
                                                        "Could not read uninstall directory from registry",
                                                        "Uninstall aborted at this point",
                                                        "end of file"};

}  // namespace reports
