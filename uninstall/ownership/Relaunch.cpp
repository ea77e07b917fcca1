#include "Relaunch.h"

#include <windows.h>

#include "CopyFolder.h"
#include "FileRules.h"
#include "Files.h"
#include "FirstProcess.h"
#include "pathrules.h"

namespace ownership {

namespace {

// Starts the checked copy, which stays held until the start call has returned. The copy gets this
// process's handle, so that it can wait for this process to end before it deletes this process's
// program file, and the pipe on which it tells its outcome.
bool StartCopy(const copyfolder::PrivateCopy& copy, const pathrules::Request& request, toolkit::UniqueHandle& outcome) {
  return StartProgramHandingOverThisProcess(copy.Path(), pathrules::CopyCommandLine(copy.Path(), request), outcome);
}

// Once the copy runs, nothing needs it after the next restart: Windows deletes then exactly what
// this run made, each by its own path, innermost first so that the folder is empty when its turn
// comes: the copy and its fresh folder. The paths lie beneath the Windows folder's Temp, where
// nobody but the system and administrators can put anything else in their place meanwhile. The
// call needs administrator rights, which the program has; where it fails, the copy simply stays.
void ScheduleRemovalAtRestart(const copyfolder::PrivateCopy& copy) {
  for (const std::string& path : copy.MadeByThisRun())
    MoveFileExW(toolkit::Widened(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace

bool StartCopyOfThisProgram(const pathrules::Request& request, std::string& attempted, toolkit::UniqueHandle& outcome) {
  // Our own file is read by its exact wide path: its ANSI form may not name it at all.
  std::string program;
  const bool readable = ReadWholeFile(ModuleFileName(), program);
  const std::string base = copyfolder::Base();
  copyfolder::PrivateCopy copy;
  const bool made = readable && !base.empty() && copy.Make(base, program);
  attempted = made ? copy.Path() : base;
  if (made && StartCopy(copy, request, outcome)) {
    ScheduleRemovalAtRestart(copy);
    return true;
  }
  copy.Discard();
  return false;
}

}  // namespace ownership
