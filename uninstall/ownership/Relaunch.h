// The first phase's hand-over to the copy: the program's own file copied into a fresh private folder
// (CopyFolder.h), started with "go" and this process's handle (FirstProcess.h), and what this run
// made left to the next restart to remove.
#pragma once

#include <string>

namespace ownership {

// Tries each base of copyfolder::Bases(iniDir) in turn until a copy has started. `attempted` is the
// last copy's path, or the last base tried, for the log. False where no copy could be started; what
// a failed attempt made is taken away again.
bool StartCopyOfThisProgram(const std::string& iniDir, std::string& attempted);

}  // namespace ownership
