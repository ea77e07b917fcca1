// What the program makes safe first, before anything else it does.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/base/Handles.h"

namespace startup {

// Restricts the search for the DLLs the process loads later (shell32 and comctl32 at their first
// call, and whatever they load) to the system folder, through SetDefaultDllDirectories as `kernel`
// exports it. False where it exports none (Vista and 7 without update KB2533623) or the call fails:
// the older SetDllDirectory still searches the program's own folder first, where others may have
// put a DLL, so the program must not go on.
bool RestrictDllSearchToSystemFolder(HMODULE kernel);

// Opens the running program's own file and holds it for the rest of the process's life, sharing it
// with readers only until the copy is made of it: nobody can rename, change or delete it meanwhile
// (a running program's file can otherwise be renamed, and another file put at its name). Held only
// where the file opened is the running image itself, by volume and file ID; false where it is not held.
bool HoldOwnProgramFile();
// Ends the hold, where a run makes no copy (a plan): the file is then judged as the removal would
// judge it once this process has ended.
void ReleaseOwnProgramFile();
// From the moment the copy is made of it, the held program file is shared for deletion too, through
// the same handle's file (never its name): the copy's bytes are taken, and the copy, checking before
// it tells its outcome whether anyone holds the file against deletion, sees only others. Renaming
// the file from then on changes nothing the copy is made of or runs. Where the hold cannot be
// shared so, it ends.
void ShareOwnProgramFileForDeletion();
// The bytes of the held program file (held now, where it is not yet); false where it cannot be held:
// then nothing is to be copied.
bool ReadOwnProgramFile(std::string& bytes);
// Whether an open file is the file the running program's image was mapped from.
bool IsRunningImage(HANDLE file);

// Where the system offers it (a mitigation of Windows 10 and later), the process follows no link
// that a standard user made; elsewhere nothing changes.
void TrustOnlyAdministratorsLinks();

}  // namespace startup

namespace startup {

// Whether the process runs with administrator rights: a start forced to run as a standard user
// cannot remove anything.
bool RunsWithAdministratorRights();

// One uninstall at a time: a named object that each run makes, owned by the Administrators group.
// One that exists already and is owned by the machine (Administrators or SYSTEM) is another run's;
// one that a standard user made first, to block the uninstall, has another owner and is ignored.
class OneRunAtATime {
 public:
  OneRunAtATime();
  bool AnotherRuns() const { return anotherRuns_; }

 private:
  toolkit::UniqueHandle object_;
  bool anotherRuns_ = false;
};

}  // namespace startup
