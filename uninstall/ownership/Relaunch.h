// The first phase's hand-over to the copy: the program's own file copied into a fresh private folder
// (CopyFolder.h, which leaves each thing it makes to the next restart to remove), started with "go"
// and this process's handle (FirstProcess.h).
#pragma once

#include <string>

namespace ownership {

// Makes the copy in a fresh private folder beneath copyfolder::Base(), whatever the ini folder, and
// starts it. `attempted` is the copy's path, or the base where nothing could be made, for the log.
// False where the copy could not be started; what the attempt made is taken away again.
bool StartCopyOfThisProgram(std::string& attempted);

}  // namespace ownership
