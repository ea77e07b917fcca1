#include "faces/uTavelinUninstall.h"

#include <windows.h>

#include <stdexcept>

#include "request/Request.h"
#include "toolkit/window/Application.h"
#include "toolkit/window/Dialogs.h"

using request::Face;
using request::Role;

using toolkit::TModalResult;
using toolkit::TMsgDlgBtn;
using toolkit::TMsgDlgType;
using toolkit::TRect;

namespace {

// ---- Layout, at 96 ppi.
const int kGapAboveButtons = 4;
const TRect kProgressBounds = {16, 88, 448, 16};  // below the status line, across the buttons' row
const int kGapBesideButtons = 8;                  // where a run leaves the buttons shown
// A long error list opens large enough to read: 20 rows at least, as far as the work area allows,
// otherwise no more than two thirds of its height.
const toolkit::TListFit kErrorListFit = {20, 67};
const DWORD kBarIntervalMs = 250;  // the bar follows the counts this often

// ---- Texts of the window.
const char kQuestion[] = "Do you wish to uninstall ALL Tav\xE9lin educational programs?";
const char kConfirmation[] = "Uninstall?";
const char kStatusSuffix[] = "...";
const char kPlanningStatus[] = "Nothing is removed. Planning: ";
const char kSuccess[] = "Uninstall completed successfully!";
const char kOfferErrors[] = "Uninstall was not completely successful. Would you like to view the errors?";
const char kLogNotWritten[] = "Could not write the log file ";
const char kErrorListName[] = "Errors";
const char kProgressName[] = "Progress";

// The error list: hidden until there are errors to show, without a border, scrolled sideways where
// a line is longer than the window is wide.
toolkit::TListBoxStyle ErrorListStyle() {
  toolkit::TListBoxStyle style;
  style.visible = false;
  style.border = false;
  style.horizontalScroll = true;
  style.name = kErrorListName;
  return style;
}

}  // namespace

TfrmUnTavelin::TfrmUnTavelin(const request::Request& request)
    : TForm({kUninstallTitle, 488, 148, {"Comic Sans MS", -11}}),
      lblOut(*this, {0, 0, 480, 120}, toolkit::TAlign::Client, kQuestion),
      errLog(*this, {0, 0, 480, 120}, toolkit::TAlign::Client, ErrorListStyle()),
      prgRemoval(*this, kProgressBounds, kProgressName),
      btnYes(*this, {288, 80, 75, 25}, "&Yes"),
      btnCancel(*this, {376, 80, 75, 25}, "&Close"),
      request_(request) {
  OnCloseQuery = [this] { return FormCloseQuery(); };
  btnYes.OnClick = [this] { btnYesClick(); };
  btnCancel.OnClick = [this] { btnCancelClick(); };
  btnCancel.Cancel = true;
  // The copy and the plan hide their buttons as they start; hidden from the outset, they never take
  // the focus when the window first activates.
  if (RunsAtOnce()) {
    btnYes.Hide();
    btnCancel.Hide();
  }
}

bool TfrmUnTavelin::RunsAtOnce() const { return request_.role == Role::Copy || request_.role == Role::Plan; }

void TfrmUnTavelin::ShowUntilClosed() {
  toolkit::Application().RunUntil([] { return false; });
}

// The question stays until the user confirms it (Yes, then Yes to "Uninstall?") or closes the window.
bool TfrmUnTavelin::AskToRemove() {
  toolkit::Application().Show(*this);
  toolkit::Application().RunUntil([this] { return answer_ == Answer::Yes; });
  if (answer_ != Answer::Yes) return false;
  running_ = true;
  hostError_.clear();
  progressShown_ = false;
  return true;
}

void TfrmUnTavelin::OnUsage(const std::string& text) {
  toolkit::MessageDlg(text, TMsgDlgType::Information, {TMsgDlgBtn::OK});
}

// The copy has the run now: the window goes, and this process waits without one.
void TfrmUnTavelin::OnHandedOver() {
  running_ = false;
  Close();
  toolkit::Application().RunUntil([] { return false; });
}

void TfrmUnTavelin::OnRemovalStarts() {
  btnYes.Hide();
  btnCancel.Hide();
  lblOut.SetCaption("");
  toolkit::Application().Show(*this);
  Repaint();
  running_ = true;
  hostError_.clear();
  progressShown_ = false;
}

// The wait for the process that started this one: the window keeps answering.
void TfrmUnTavelin::WaitFor(HANDLE object, unsigned long timeoutMs) {
  const DWORD deadline = GetTickCount() + timeoutMs;
  while (true) {
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<int>(deadline - now) > 0 ? deadline - now : 0;
    if (MsgWaitForMultipleObjects(1, &object, FALSE, left, QS_ALLINPUT) != WAIT_OBJECT_0 + 1) return;
    toolkit::Application().ProcessMessages();
  }
}

// The run has ended, errors or not: the bar stands at its end (and a screen reader hears its last
// value) before the report takes its place.
void TfrmUnTavelin::OnEnd(const removal::Outcome& outcome) {
  if (progressShown_) {
    prgRemoval.SetProgress(filesDone_, filesToGo_);
    prgRemoval.Complete();
    UpdateWindow(prgRemoval.Handle());
  }
  ReportOutcome(outcome);
  EndRun();
}

// The run is over: a close asked for meanwhile happens now. A host error ends the run in the
// application's error box, as an error that escaped would; with nobody to read it, the window goes.
void TfrmUnTavelin::EndRun() {
  running_ = false;
  prgRemoval.Hide();
  if (closeRequested_) Close();
  if (hostError_.empty()) return;
  if (request_.face == Face::Window)
    toolkit::Application().ShowException(std::runtime_error(hostError_));
  else
    Close();
}

void TfrmUnTavelin::btnYesClick() {
  // A click that reached us while the run pumps messages, or once it has been answered, asks nothing.
  if (running_ || answer_ == Answer::Yes) return;
  if (toolkit::MessageDlg(kConfirmation, TMsgDlgType::Confirmation, {TMsgDlgBtn::Yes, TMsgDlgBtn::Cancel}) ==
      TModalResult::Yes)
    answer_ = Answer::Yes;
}

void TfrmUnTavelin::btnCancelClick() { Close(); }

// The window may not go while the run works inside one of its handlers; the close waits for the end.
bool TfrmUnTavelin::FormCloseQuery() {
  if (!running_) return true;
  closeRequested_ = true;
  return false;
}

void TfrmUnTavelin::ShowStatus(const std::string& text) {
  const std::string front = request_.role == Role::Plan ? kPlanningStatus : "";
  lblOut.SetCaption(front + text + kStatusSuffix);
  lblOut.Repaint();
}

// The user's answer to the report is the last word: a close asked for earlier in the run no longer
// counts once the report has been answered.
void TfrmUnTavelin::ReportOutcome(const removal::Outcome& outcome) {
  prgRemoval.Hide();
  if (outcome.ending == removal::Ending::HostError) {
    hostError_ = outcome.hostError;
    return;
  }
  // The plan is its list, headed by the line that nothing was removed: nothing is asked.
  if (request_.role == Role::Plan) {
    closeRequested_ = false;
    ShowErrorList();
    return;
  }
  // The progress window only: nobody waits for an answer, and the run ends with its exit code.
  if (request_.face != Face::Window) {
    closeRequested_ = false;
    Close();
    return;
  }
  if (outcome.lines.empty()) {
    toolkit::MessageDlg(kSuccess, TMsgDlgType::Information, {TMsgDlgBtn::OK});
    closeRequested_ = false;
    Close();
    return;
  }
  // The log file is missing, stale or cut where its last write did not go through whole; the list
  // says so, once, as its last line.
  if (outcome.logFileFailed) errLog.Add(kLogNotWritten + std::string(removal::kLogFile));
  const TModalResult answer =
      toolkit::MessageDlg(kOfferErrors, TMsgDlgType::Information, {TMsgDlgBtn::Yes, TMsgDlgBtn::No});
  closeRequested_ = false;
  if (answer == TModalResult::Yes)
    ShowErrorList();
  else
    Close();
}

// The list covers the label, which then is hidden, so that a screen reader no longer reads the last
// status. It ends above the buttons' row, so that no line lies beneath Close; the window grows to show
// a long list, and may then be resized and maximised, and the list follows it. Close takes the focus:
// Enter or Escape ends the program, Tab reaches the list.
void TfrmUnTavelin::ShowErrorList() {
  lblOut.Hide();
  AllowResizing();
  btnCancel.AnchorBottomRight();
  errLog.AlignAbove(btnCancel, kGapAboveButtons);
  errLog.Show();
  GrowToShow(errLog, kErrorListFit);
  btnCancel.Show();
  btnCancel.SetFocus();
}

// Below the status line while the removal runs; it leaves room for buttons that a run left shown.
void TfrmUnTavelin::ShowProgress() {
  filesToGo_ = filesDone_ = 0;
  prgRemoval.Reset();
  TRect bounds = kProgressBounds;
  if (btnYes.Visible() || btnCancel.Visible()) bounds.width = btnYes.Bounds().left - kGapBesideButtons - bounds.left;
  prgRemoval.SetBounds(bounds);
  prgRemoval.Show();
  progressShown_ = true;
  barShownAt_ = GetTickCount();
}

// The bar comes up with the removal's first count; the counts reach it while the window answers.
void TfrmUnTavelin::OnProgress(unsigned done, unsigned toGo) {
  if (!progressShown_) ShowProgress();
  filesDone_ = done;
  filesToGo_ = toGo;
}

// Lets the window answer at most every few dozen ms. The bar is brought up to date a few times a
// second: each change repaints it, which costs more than the deletions of that moment.
void TfrmUnTavelin::OnIdle() {
  if (!toolkit::Application().MessagesDue()) return;
  if (progressShown_ && GetTickCount() - barShownAt_ >= kBarIntervalMs) {
    prgRemoval.SetProgress(filesDone_, filesToGo_);
    barShownAt_ = GetTickCount();
  }
  toolkit::Application().ProcessMessages();
}
