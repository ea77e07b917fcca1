// The uninstaller's window: it asks, relaunches itself from a temporary copy, and that copy removes
// the series and reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FileRules.h"
#include "Forms.h"
#include "Handles.h"
#include "Ownership.h"
#include "Registry.h"
#include "pathrules.h"
#include "removal/RunLog.h"

class TfrmUnTavelin : public toolkit::TForm {
 public:
  // `arguments` are the process's arguments without the program's own name; `road` is how the
  // purges delete files, chosen once by what the system shows (ownership::RoadThisSystemNeeds).
  TfrmUnTavelin(std::vector<std::string> arguments, ownership::DeletionRoad road);

  ownership::DeletionRoad Road() const { return road_; }
  const pathrules::Request& Request() const { return request_; }

  // Whether this start shows a window: not the silent faces' first phase, nor the silent copy.
  bool ShowsWindow() const;
  // The run of a start that shows no window, in place of the message loop.
  void RunWithoutWindow();
  // The process's exit code, once the window has gone: a first process that handed over waits here
  // for the copy's outcome.
  int WaitForExitCode();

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
  void RunRemovalSteps();
  void AbortBeforeProgramFolders(const std::string& reason, bool refused);
  void DeleteInstallRecord();
  void FinishSeries();
  void FinishProgramFolders();
  bool SomethingElseRemains() const;
  bool ProgramFoldersRemain() const;
  bool SharedTopFolderStays() const;
  std::wstring ProgramFolderName() const;  // AppDir's own name
  void EndRemoval();
  void EndWithHostError(const std::exception& error);
  // With onlyWithoutFolders, a folder that still holds a folder (other than `kept`) keeps its files.
  // `kept` names an entry that goes last, after the record (the program file, the program folder
  // holding only it): a folder that holds nothing else is left for FinishProgramFolders.
  bool PurgeFolder(const std::string& folder, bool clearAttributes, bool onlyWithoutFolders = false,
                   const std::wstring& kept = std::wstring());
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
  struct TRunState {
    std::string RecordKey;
    std::string IniFile;  // the "IniFile" value as read at the run's start; empty when missing
    std::string IniDir;
    std::string AppDir;
    std::string VideosDir;
    std::string XtrasDir;
    std::string ParentDir;
  };

  std::vector<std::string> arguments_;
  pathrules::Request request_;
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

  // How the run ends, for the exit code.
  int exitCode_;
  toolkit::UniqueHandle outcome_;  // where a first process that handed over hears the copy's code
  bool noRecord_ = false;
  bool refused_ = false;
  bool aborted_ = false;
  bool iniFileStays_ = false;
  bool desktopShortcutStays_ = false;
  std::string startMenuFolder_;  // the Start-menu folder purged, with its separator
  bool programFolderThere_ = false;
  std::wstring programFile_;          // the record's program file, inside AppDir: deleted last
  bool programFileDeferred_ = false;  // AppDir holds only the program file, left for the end
  bool parentDeferred_ = false;       // ParentDir holds only AppDir, left for the end
  bool finishing_ = false;            // the purges after the record show no status of their own
  removal::RunLog runLog_;
};
