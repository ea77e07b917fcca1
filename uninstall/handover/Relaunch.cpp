#include "handover/Relaunch.h"

#include <windows.h>

#include "handover/CopyFolder.h"
#include "handover/FirstProcess.h"
#include "ownership/FileRules.h"
#include "request/Request.h"
#include "startup/Startup.h"

namespace handover {

namespace {

// Starts the checked copy, which stays held until the start call has returned. The copy gets this
// process's handle, so that it can wait for this process to end before it deletes this process's
// program file, and the pipe on which it tells its outcome.
bool StartCopy(const handover::PrivateCopy& copy, const request::Request& request, toolkit::UniqueHandle& outcome) {
  return StartProgramHandingOverThisProcess(copy.Path(), request::CopyCommandLine(copy.Path(), request), outcome);
}

}  // namespace

bool StartCopyOfThisProgram(const request::Request& request, std::string& attempted, toolkit::UniqueHandle& outcome) {
  // Our own file is read through the handle that holds it from the start, checked to be the
  // running image: whatever someone put at its name meanwhile is never copied.
  std::string program;
  const bool readable = startup::ReadOwnProgramFile(program);
  const std::string base = handover::Base();
  handover::PrivateCopy copy;
  const bool made = readable && !base.empty() && copy.Make(base, program);
  attempted = made ? copy.Path() : base;
  if (made) startup::ShareOwnProgramFileForDeletion();
  if (made && StartCopy(copy, request, outcome)) return true;
  copy.Discard();
  return false;
}

}  // namespace handover
