// The folder the copy runs from. The first phase starts the copy elevated, so the copy runs only
// from a folder that this very run made, under a name nobody could know before, that only
// administrators and SYSTEM can change, and that is held open from its creation until the copy has
// started: nothing another user put anywhere can lie beside it, be written through or be started.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "toolkit/base/Handles.h"

namespace handover {

// Where the program makes the copy's fresh folder: the Windows folder's own Temp, whatever the ini
// folder, full and without a trailing separator; empty where the Windows folder cannot be told.
// The next restart deletes the copy by path beneath it, and only the system and administrators may
// rename or delete what that folder holds: whoever else could (the owner of a "temp" beside an ini
// file, of "C:\temp", or anyone where the folder lets users write) could put something else in the
// copy folder's place once the run lets go, and the restart would delete through it.
std::string Base();

// One copy of the program in a fresh private folder beneath a base, held while the object lives.
class PrivateCopy {
 public:
  PrivateCopy() = default;
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;
  ~PrivateCopy();

  // Makes the folder beneath `base`, an existing folder (Base() for the program), and in it the copy
  // "tmpkelbry316.exe" holding `program`, checked byte for byte: MakeFolder, then MakeCopy. False
  // where any step fails or where `base` is missing or not a plain folder reached through no link;
  // what this call made is then taken away again. The base itself is never made.
  //
  // Each thing made is left to the next restart to delete the moment it exists, so that a process
  // ended at any point leaves nothing for ever: the folder, then the copy followed by the folder
  // once more (the restart deletes in order, and a folder only once it is empty). A folder so left
  // is not removed when an attempt is taken back: it stays, empty and unchangeable by anyone else,
  // until the restart, so that no one can put anything else where the scheduled names lead.
  bool Make(const std::string& base, const std::string& program);
  bool MakeFolder(const std::string& base);
  bool MakeCopy(const std::string& program);

  // The copy's path, or where nothing was made, the base that was tried.
  const std::string& Path() const { return copyPath_.empty() ? basePath_ : copyPath_; }

  // What this run made, innermost first: the copy and its folder. The next restart removes
  // exactly these.
  std::vector<std::string> MadeByThisRun() const;

  // Takes away what Make made, for a copy that could not be started.
  void Discard() { TakeBack(); }

 private:
  void TakeBack();

  std::string basePath_, folderPath_, copyPath_;
  toolkit::UniqueFile base_, folder_, copy_;
  bool leftToRestart_ = false;  // something beneath the folder is scheduled for deletion at restart
};

}  // namespace handover
