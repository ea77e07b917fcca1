// The uninstaller's window: it asks, relaunches itself from a temporary copy, and in that copy shows
// the removal (uninstall/removal/) as it happens and reports how it ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ownership/Ownership.h"
#include "removal/Removal.h"
#include "request/Request.h"
#include "toolkit/base/Handles.h"
#include "toolkit/window/Application.h"
#include "toolkit/window/Forms.h"

// The window is one face of the removal: an observer of the engine that runs inside its handlers.
class TfrmUnTavelin : public toolkit::TForm, private removal::Observer {
 public:
  // `arguments` are the process's arguments without the program's own name; `road` is how the
  // purges delete files, chosen once by what the system shows (ownership::RoadThisSystemNeeds).
  TfrmUnTavelin(std::vector<std::string> arguments, ownership::DeletionRoad road);

  ownership::DeletionRoad Road() const { return road_; }

  // The process's exit code, once the window has gone: a first process that handed over waits here
  // for the copy's outcome; otherwise how this process's own run ended (declined where it did not).
  int WaitForExitCode();

  void FormActivate();
  void btnYesClick();
  void btnCancelClick();

  toolkit::TLabel lblOut;
  toolkit::TListBox errLog;
  toolkit::TProgressBar prgRemoval;
  toolkit::TButton btnYes;
  toolkit::TButton btnCancel;

 private:
  void RunUninstall();
  void ReportOutcome(const removal::Outcome& outcome);
  void ShowErrorList();
  void ShowProgress();
  void ShowStatus(const std::string& text);
  bool FormCloseQuery();

  // What the removal tells its observer.
  void OnStatus(const std::string& text) override { ShowStatus(text); }
  void OnLine(const std::string& line) override { errLog.Add(line); }
  void OnProgress(unsigned done, unsigned toGo) override;
  void OnIdle() override;
  void OnMessagesWaiting() override { toolkit::Application().ProcessMessages(); }
  void OnEnd(const removal::Outcome& outcome) override;

  std::vector<std::string> arguments_;
  const request::Request request_;
  const ownership::DeletionRoad road_;
  int exitCode_;                   // how this process's run ended
  toolkit::UniqueHandle outcome_;  // where a first process that handed over hears the copy's code
  bool running_ = false;           // a run is under way (it pumps messages while it works)
  bool closeRequested_ = false;    // a close asked for during the run, carried out when it ends
  bool progressShown_ = false;     // the bar is up for this run
  unsigned filesToGo_ = 0;         // as the removal last told, for the bar
  unsigned filesDone_ = 0;
  unsigned long barShownAt_ = 0;  // GetTickCount of the bar's last update
  std::string hostError_;         // the message of a host error that ended the run, shown once it is over
};
