// The uninstaller's window, one face of the run (removal::Run): in the first process it asks and
// goes once the copy has the run; in the copy it shows the removal as it happens and reports how
// it ended; for a plan ("/PLAN") it shows the plan's lines in the error list, asking nothing. It starts nothing of the
// run and reads no command line: it is handed the request.
#pragma once

#include <string>

#include "removal/Removal.h"
#include "request/Request.h"
#include "toolkit/window/Application.h"
#include "toolkit/window/Forms.h"

// The program's title: its window's caption, and its message boxes' where it shows no window.
inline constexpr char kUninstallTitle[] = "Uninstall";

// The window is one face of the run: an observer of the engine, which asks it and tells it.
class TfrmUnTavelin : public toolkit::TForm, public removal::Observer {
 public:
  explicit TfrmUnTavelin(const request::Request& request);

  // Once the run has ended: the window stays, where it still shows (the error list), until it is
  // closed.
  void ShowUntilClosed();
  // A run is under way: it pumps the window's messages from outside its handlers.
  bool RunUnderWay() const { return running_; }

  void btnYesClick();
  void btnCancelClick();

  toolkit::TLabel lblOut;
  toolkit::TListBox errLog;
  toolkit::TProgressBar prgRemoval;
  toolkit::TButton btnYes;
  toolkit::TButton btnCancel;

 private:
  // The copy's removal and the plan start with the window, without a question.
  bool RunsAtOnce() const;
  void ReportOutcome(const removal::Outcome& outcome);
  void EndRun();
  void ShowErrorList();
  void ShowProgress();
  void ShowStatus(const std::string& text);
  bool FormCloseQuery();

  // What the run asks of its face, and tells it.
  bool AskToRemove() override;
  void OnUsage(const std::string& text) override;
  void OnHandedOver() override;
  void OnRemovalStarts() override;
  void OnStatus(const std::string& text) override { ShowStatus(text); }
  void OnLine(const std::string& line) override { errLog.Add(line); }
  void OnProgress(unsigned done, unsigned toGo) override;
  void OnIdle() override;
  void WaitFor(HANDLE object, unsigned long timeoutMs) override;
  void OnEnd(const removal::Outcome& outcome) override;

  const request::Request request_;
  enum class Answer { None, Yes } answer_ = Answer::None;  // to the question, once confirmed
  bool running_ = false;                                   // a run is under way (it pumps messages while it works)
  bool closeRequested_ = false;                            // a close asked for during the run, carried out when it ends
  bool progressShown_ = false;                             // the bar is up for this run
  unsigned filesToGo_ = 0;                                 // as the removal last told, for the bar
  unsigned filesDone_ = 0;
  unsigned long barShownAt_ = 0;  // GetTickCount of the bar's last update
  std::string hostError_;         // the message of a host error that ended the run, shown once it is over
};
