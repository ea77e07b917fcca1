// The first phase's hand-over to the copy: the program's own file copied into a fresh private folder
// (CopyFolder.h, which leaves each thing it makes to the next restart to remove), started with "go"
// and this process's handle (FirstProcess.h).
#pragma once

#include <string>

#include "request/Request.h"
#include "toolkit/base/Handles.h"

namespace handover {

// Makes the copy in a fresh private folder beneath handover::Base(), whatever the ini folder, and
// starts it with "go" and the switches that carry the request's face and log on. `attempted` is the
// copy's path, or the base where nothing could be made, for the log; `outcome` is where the copy
// tells its exit code (WaitForOutcome). False where the copy could not be started; what the attempt
// made is taken away again.
bool StartCopyOfThisProgram(const request::Request& request, std::string& attempted, toolkit::UniqueHandle& outcome);

}  // namespace handover
