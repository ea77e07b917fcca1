// The uninstaller's window: it asks, relaunches itself from a temporary copy, and that copy removes
// the series and reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FileRules.h"
#include "Forms.h"
#include "Ownership.h"
#include "Registry.h"
#include "removal/Removal.h"

class TfrmUnTavelin : public toolkit::TForm {
 public:
  // `arguments` are the process's arguments without the program's own name; `road` is how the
  // purges delete files, chosen once by what the system shows (ownership::RoadThisSystemNeeds).
  TfrmUnTavelin(std::vector<std::string> arguments, ownership::DeletionRoad road);

  ownership::DeletionRoad Road() const { return road_; }

  void FormActivate();
  void btnYesClick();
  void btnCancelClick();

  toolkit::TLabel lblOut;
  toolkit::TFileListBox lstFiles;
  toolkit::TListBox lstStrings;
  toolkit::TListBox errLog;
  toolkit::TProgressBar prgRemoval;
  toolkit::TButton btnYes;
  toolkit::TButton btnCancel;

 private:
  void RunUninstall();
  void RunFirstPhase();
  void RunRemovalPass();
  void AbortBeforeProgramFolders(const std::string& reason);
  void DeleteInstallRecord();
  // With onlyWithoutFolders, a folder that still holds a folder keeps its files.
  void PurgeFolder(const std::string& folder, bool clearAttributes, bool onlyWithoutFolders = false);
  std::string TopFolderOf(const std::string& folder) const;
  void ReportOutcome();
  void ShowErrorList();
  void ShowProgress();
  void KeepAnswering();
  void ShowStatus(const std::string& text);
  void LogError(const std::string& text);
  bool WriteWholeLogFile();
  bool ReadRecordValue(const std::string& name, std::string& value) const;
  bool ReadRecordPath(const std::string& name, std::string& value) const;

  bool FormCloseQuery();

  // What the run's common start and the removal pass take from the record; kept for the window's life.
  using TRunState = removal::RunState;

  std::vector<std::string> arguments_;
  const ownership::DeletionRoad road_;
  TRunState run_;
  bool running_ = false;         // a run is under way (it pumps messages while it works)
  bool closeRequested_ = false;  // a close asked for during the run, carried out when it ends
  std::unique_ptr<toolkit::TRegIniFile> registry_;
  ownership::TOwnFile logFile_;  // open from a run's first entry to the run's end
  bool logFileCurrent_ = false;  // the log file holds exactly errLog's entries
  bool logWriteFailed_ = false;  // a write failed: the next try is at the end of the list
  unsigned filesListed_ = 0;     // by the purges of this run, for the progress bar
  unsigned filesDeleted_ = 0;
};
