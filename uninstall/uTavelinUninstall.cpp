#include "uTavelinUninstall.h"

#include <windows.h>

#include <algorithm>

#include "Application.h"
#include "Dialogs.h"
#include "Files.h"
#include "FirstProcess.h"
#include "Ownership.h"
#include "Relaunch.h"
#include "pathrules.h"

namespace exitcode = pathrules::exitcode;
using pathrules::Face;
using pathrules::Role;
using toolkit::TModalResult;
using toolkit::TMsgDlgBtn;
using toolkit::TMsgDlgType;
using toolkit::TRect;

namespace {

// ---- The install record the series' installer leaves behind. "Tav\xE9lin" holds the ANSI byte 0xE9.
const char kRecordKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tav\xE9lin Edu Series";
const char kMissing[] = "!oops";
const char kIniFile[] = "IniFile";
const char kShortcuts[] = "Shortcuts";
const char kDesktopShortcuts[] = "DesktopShortcuts";
const char kDisplayName[] = "DisplayName";
const char kUninstallString[] = "UninstallString";
const char* const kRecordValuesInDeletionOrder[] = {kShortcuts, kDesktopShortcuts, kDisplayName, kUninstallString,
                                                    kIniFile};

// ---- Files and folders.
const char kLogFile[] = "c:\\_pr_errLog.txt";
const char kDriveC[] = "c:\\";
const unsigned long kFirstProcessPatienceMs = 30000;  // then the program file is tried regardless

// ---- Layout, at 96 ppi.
const int kGapAboveButtons = 4;
const TRect kProgressBounds = {16, 88, 448, 16};  // below the status line, across the buttons' row
const int kGapBesideButtons = 8;                  // where a run leaves the buttons shown

// ---- Texts of the window.
const char kQuestion[] = "Do you wish to uninstall ALL Tav\xE9lin educational programs?";
const char kConfirmation[] = "Uninstall?";
const char kStatusSuffix[] = "...";
const char kSuccess[] = "Uninstall completed successfully!";
const char kOfferErrors[] = "Uninstall was not completely successful. Would you like to view the errors?";
const char kEndOfLog[] = "end of file";
const char kLogNotWritten[] = "Could not write the log file ";
const char kErrorListName[] = "Errors";

// ---- Status texts and error lines of the run.
const char kNoIniFile[] = "Could not read inifile from registry.";
const char kCopyNotStarted[] = "Could not start uninstall copy ";
const char kStatusIniFile[] = "Deleting ini file";
const char kIniFileNotDeleted[] = "Could not find or delete ini file";
const char kStatusStartMenu[] = "Deleting start menu folder";
const char kNoStartMenu[] = "Could not read start menu folder from registry";
const char kStatusDesktop[] = "Deleting shortcut from desktop";
const char kNoDesktopShortcut[] = "Could not read shortcut on desktop from registry";
const char kDesktopNotDeleted[] = "Could not find or delete shortcut on desktop";
const char kNoUninstallDir[] = "Could not read uninstall directory from registry";
const char kAborted[] = "Uninstall aborted at this point";
const char kNoProgramFolder[] = "Could not find program folder ";
const char kStatusProgramFiles[] = "Deleting program files";
const char kStatusRegistry[] = "Deleting registry entries";
const char kRecordSurvived[] = "Could not delete registry entries";
const char kStatusComplete[] = "Uninstall Complete";
const char kStatusFolder[] = "Deleting folder: ";
const char kFileNotDeleted[] = "Could not delete file ";
const char kFolderNotDeleted[] = "Could not delete directory ";
const char kSharingViolation[] = " due to a sharing violation.";
const char kProtectedFolder[] = "Left protected folder ";
const char kLinkedFolder[] = "Left linked folder ";
const char kUntouched[] = " untouched.";

// ---- Lines of the run's own log ("/LOG=path") beside the error lines.
const char kLogNoOutcome[] = "The uninstall copy ended without telling its outcome";
const char kLogHostError[] = "Error: ";
const char kLogStatusPrefix[] = "Step: ";
const char kLogFinishing[] = "Step: Deleting the program file and the folders that hold it, last";

}  // namespace

TfrmUnTavelin::TfrmUnTavelin(std::vector<std::string> arguments, ownership::DeletionRoad road)
    : TForm({"Uninstall", 488, 148, {"Comic Sans MS", -11}}),
      lblOut(*this, {0, 0, 480, 120}, toolkit::TAlign::Client, kQuestion),
      lstFiles(*this, {424, 16, 145, 97}, {false, true, 15, false, ""}),
      lstStrings(*this, {376, 32, 121, 97}, toolkit::TAlign::None, {false, true, 15, false, ""}),
      errLog(*this, {0, 0, 480, 120}, toolkit::TAlign::Client, {false, false, 15, true, kErrorListName}),
      prgRemoval(*this, kProgressBounds),
      btnYes(*this, {288, 80, 75, 25}, "&Yes"),
      btnCancel(*this, {376, 80, 75, 25}, "&Close"),
      arguments_(std::move(arguments)),
      request_(pathrules::RequestFor(arguments_)),
      road_(road),
      logFile_(kLogFile),
      exitCode_(request_.role == Role::Copy ? exitcode::kFatal : exitcode::kDeclined),
      runLog_(request_.logPath.empty() ? std::string() : ownership::FullPathName(request_.logPath),
              removal::RunLog::Start::Anew) {
  OnActivate = [this] { FormActivate(); };
  OnCloseQuery = [this] { return FormCloseQuery(); };
  btnYes.OnClick = [this] { btnYesClick(); };
  btnCancel.OnClick = [this] { btnCancelClick(); };
  btnCancel.Cancel = true;
  // The copy hides its buttons as it starts; hidden from the outset, they never take the focus when
  // the window first activates.
  if (request_.role == Role::Copy) {
    btnYes.Hide();
    btnCancel.Hide();
  }
}

bool TfrmUnTavelin::ShowsWindow() const {
  return request_.role == Role::Copy ? request_.face != Face::Silent : request_.face == Face::Window;
}

// Nothing is shown and nobody is asked: the first phase hands over at once, the copy removes.
void TfrmUnTavelin::RunWithoutWindow() {
  toolkit::Application().Guard([this] { RunUninstall(); });
  toolkit::Application().ProcessMessages();  // the close the run asked for
}

int TfrmUnTavelin::WaitForExitCode() {
  if (!outcome_) return exitCode_;
  if (WaitForOutcome(outcome_, exitCode_)) return exitCode_;
  exitCode_ = exitcode::kFatal;
  // After whatever the copy wrote there.
  removal::RunLog after(runLog_.Path(), removal::RunLog::Start::Continuing);
  after.Line(kLogNoOutcome);
  after.Line(pathrules::OutcomeLine(exitCode_));
  return exitCode_;
}

void TfrmUnTavelin::FormActivate() {
  if (request_.role != Role::Copy) return;
  btnYes.Hide();
  btnCancel.Hide();
  lblOut.SetCaption("");
  Repaint();
  RunUninstall();
}

void TfrmUnTavelin::btnYesClick() {
  if (running_) return;  // a click that reached us while the run pumps messages
  if (toolkit::MessageDlg(kConfirmation, TMsgDlgType::Confirmation, {TMsgDlgBtn::Yes, TMsgDlgBtn::Cancel}) ==
      TModalResult::Yes)
    RunUninstall();
}

void TfrmUnTavelin::btnCancelClick() { Close(); }

// The window may not go while the run works inside one of its handlers; the close waits for the end.
bool TfrmUnTavelin::FormCloseQuery() {
  if (!running_) return true;
  closeRequested_ = true;
  return false;
}

void TfrmUnTavelin::ShowStatus(const std::string& text) {
  runLog_.Line(kLogStatusPrefix + text);
  lblOut.SetCaption(text + kStatusSuffix);
  lblOut.Repaint();
}

void TfrmUnTavelin::LogError(const std::string& text) {
  runLog_.Line(text);
  errLog.Add(text);
  // After a write that failed, the file is tried again once, whole, at the end of the list
  // (ReportOutcome): rewriting it for every new line would cost time in the length of the list.
  if (logWriteFailed_) return;
  // While the file is open and holds every earlier entry, the new line is appended; otherwise (the
  // run's first entry) the file is written whole, replacing what was there.
  if ((logFileCurrent_ && logFile_.IsOpen()) ? logFile_.Append(pathrules::LogLine(text)) : WriteWholeLogFile()) {
    logFileCurrent_ = true;
    return;
  }
  logFileCurrent_ = false;
  logWriteFailed_ = true;
}

// The text is built only once the file is open: a name that cannot be opened costs nothing more.
bool TfrmUnTavelin::WriteWholeLogFile() {
  return logFile_.Open() && logFile_.Replace(pathrules::LogFileText(errLog.Items()));
}

bool TfrmUnTavelin::ReadRecordValue(const std::string& name, std::string& value) const {
  value = registry_->ReadString(run_.RecordKey, name, kMissing);
  return value != kMissing;
}

// A relative text would resolve against whatever the working folder is: it names nothing, exactly
// as a missing value.
bool TfrmUnTavelin::ReadRecordPath(const std::string& name, std::string& value) const {
  return ReadRecordValue(name, value) && pathrules::IsAbsolute(value);
}

void TfrmUnTavelin::RunUninstall() {
  if (running_) return;
  // Marks the run for its whole length, however it ends, and carries out a close asked for meanwhile.
  struct RunningMark {
    TfrmUnTavelin& form;
    explicit RunningMark(TfrmUnTavelin& f) : form(f) { form.running_ = true; }
    ~RunningMark() {
      form.running_ = false;
      form.prgRemoval.Hide();
      form.logFile_.Close();
      if (form.closeRequested_) form.Close();
    }
  } mark(*this);

  // The copy takes what the first process handed it before anything else can fail.
  if (request_.role == Role::Copy) TakeHandOver();
  try {
    RunRemovalSteps();
  } catch (const std::exception& error) {
    EndWithHostError(error);
    // Only a window shows the error box; a silent run ends with its exit code.
    if (request_.face == Face::Window) throw;
    Close();
  }
}

void TfrmUnTavelin::RunRemovalSteps() {
  run_.RecordKey = kRecordKey;
  registry_ = std::make_unique<toolkit::TRegIniFile>("");
  registry_->SetRootKey(HKEY_LOCAL_MACHINE);
  noRecord_ = !registry_->KeyExists(run_.RecordKey);

  run_.IniFile.clear();
  run_.IniDir.clear();
  std::string iniFile;
  if (!ReadRecordPath(kIniFile, iniFile)) {
    LogError(kNoIniFile);
  } else {
    // Archive only: a read-only ini file can then be deleted by the removal pass. Only on a file the
    // removal pass may delete: never one of Windows' own, never through a link or on a file with
    // other names, where the attributes would change elsewhere.
    ownership::SetIniFileAttributes(iniFile, FILE_ATTRIBUTE_ARCHIVE);
    run_.IniFile = iniFile;
    run_.IniDir = pathrules::FolderPart(iniFile);
  }
  toolkit::ChDir(kDriveC);

  // Never in place: any start but the copy's asks (or, silent, goes on at once) and hands over.
  if (request_.role == Role::Copy)
    RunRemovalPass();
  else
    RunFirstPhase();
}

// The record's value of a wrong type (or another host error) ended the run: the first process hears
// it at once.
void TfrmUnTavelin::EndWithHostError(const std::exception& error) {
  registry_.reset();
  exitCode_ = exitcode::kFatal;
  runLog_.Line(kLogHostError + std::string(error.what()));
  runLog_.Line(pathrules::OutcomeLine(exitCode_));
  runLog_.Close();
  if (request_.role == Role::Copy) TellFirstProcess(exitCode_);
}

void TfrmUnTavelin::RunFirstPhase() {
  registry_.reset();
  logFile_.Close();  // the copy writes it next
  runLog_.Close();   // the copy writes it next
  std::string attempted;
  if (!ownership::StartCopyOfThisProgram(request_, attempted, outcome_)) {
    exitCode_ = exitcode::kFatal;
    LogError(kCopyNotStarted + attempted);
    runLog_.Line(pathrules::OutcomeLine(exitCode_));
    ReportOutcome();
    return;
  }
  // This process waits for the copy's outcome once its window has gone (WaitForExitCode).
  Close();
}

void TfrmUnTavelin::RunRemovalPass() {
  ShowProgress();

  // Each removal pass looks at the system's folders as they are now, and sets its program folders
  // anew: until then no folder lies below them.
  ownership::TakeSystemFolders();
  run_.AppDir.clear();
  run_.VideosDir.clear();
  run_.XtrasDir.clear();
  run_.ParentDir.clear();

  ShowStatus(kStatusIniFile);
  if (run_.IniFile.empty() || !ownership::DeleteRecordFile(run_.IniFile, ownership::RecordFile::IniFile)) {
    LogError(kIniFileNotDeleted);
    // Only a file the series could own counts as staying; one of Windows' own never was the series'.
    iniFileStays_ =
        !run_.IniFile.empty() && ownership::IsSeriesRecordFile(run_.IniFile, ownership::RecordFile::IniFile);
  }

  ShowStatus(kStatusStartMenu);
  std::string startMenuFolder;
  if (!ReadRecordPath(kShortcuts, startMenuFolder)) {
    LogError(kNoStartMenu);
  } else {
    startMenuFolder_ = startMenuFolder + "\\";
    PurgeFolder(startMenuFolder_, false);
  }

  ShowStatus(kStatusDesktop);
  std::string desktopShortcut;
  if (!ReadRecordPath(kDesktopShortcuts, desktopShortcut)) {
    LogError(kNoDesktopShortcut);
  } else if (!ownership::DeleteRecordFile(desktopShortcut, ownership::RecordFile::DesktopShortcut)) {
    LogError(kDesktopNotDeleted);
    desktopShortcutStays_ = ownership::IsSeriesRecordFile(desktopShortcut, ownership::RecordFile::DesktopShortcut);
  }

  // A value that names no absolute folder would let relative folder texts resolve against whatever
  // the working folder is; it counts as missing.
  std::string uninstallString;
  run_.AppDir = ReadRecordValue(kUninstallString, uninstallString) ? ownership::ProgramFolderOf(uninstallString) : "";
  if (run_.AppDir.empty()) {
    AbortBeforeProgramFolders(kNoUninstallDir, false);
    return;
  }
  run_.VideosDir = run_.AppDir + "Videos\\";
  run_.XtrasDir = run_.AppDir + "Xtras\\";
  run_.ParentDir = pathrules::ParentDirOf(run_.AppDir);
  // The program folders are purged only below a program folder the series can own: never below a
  // system or user folder, nor behind a link.
  const ownership::FolderKind programFolder = ownership::KindOf(run_.AppDir, run_.ParentDir);
  if (programFolder == ownership::FolderKind::Protected) {
    AbortBeforeProgramFolders(kProtectedFolder + run_.AppDir + kUntouched, true);
    return;
  }
  if (programFolder == ownership::FolderKind::Link) {
    AbortBeforeProgramFolders(kLinkedFolder + run_.AppDir + kUntouched, true);
    return;
  }
  programFolderThere_ = programFolder != ownership::FolderKind::Missing;
  if (!programFolderThere_) LogError(kNoProgramFolder + run_.AppDir);

  // The program file the record names is what a second run starts: it goes last, after the record,
  // and only where nothing else of its folders stays.
  programFile_ = toolkit::Widened(pathrules::ProgramFileIn(uninstallString, run_.AppDir, toolkit::FileExists));
  ShowStatus(kStatusProgramFiles);
  for (const std::string* folder : {&run_.VideosDir, &run_.XtrasDir}) PurgeFolder(*folder, true);
  programFileDeferred_ = PurgeFolder(run_.AppDir, true, false, programFile_);
  // The folder above may be shared with other programs: it is emptied only when it goes, and never
  // where the program folder was not there to show that it is the series'.
  if (programFolderThere_)
    parentDeferred_ =
        PurgeFolder(run_.ParentDir, true, true, programFileDeferred_ ? ProgramFolderName() : std::wstring());

  ShowStatus(kStatusRegistry);
  // While something else stays, the record stays, and with it the program file: a second run
  // removes the rest.
  if (!SomethingElseRemains()) FinishSeries();
  registry_.reset();

  ShowStatus(kStatusComplete);
  EndRemoval();
  ReportOutcome();
}

// Nothing but the program file and the folders that hold it remains. Where the first process runs
// from that very file, it cannot go before that process ends, and that process ends only once it has
// heard the outcome: the record goes first, the outcome is told, and the file follows once the first
// process is gone. Otherwise the file goes first, and the record only once the folders are gone.
void TfrmUnTavelin::FinishSeries() {
  const std::wstring programPath = toolkit::Widened(run_.AppDir) + programFile_;
  if (programFileDeferred_ && FirstProcessRunsFrom(programPath)) {
    DeleteInstallRecord();
    if (registry_->KeyExists(run_.RecordKey)) return;  // the record stays, and so does the file
    TellFirstProcess(exitcode::kRemoved);
    WaitForFirstProcessToEnd(kFirstProcessPatienceMs, [] { toolkit::Application().ProcessMessages(); });
    FinishProgramFolders();
    return;
  }
  FinishProgramFolders();
  if (!ProgramFoldersRemain()) DeleteInstallRecord();
}

// The program file and the folders left for the end: the program folder, then the folder above.
void TfrmUnTavelin::FinishProgramFolders() {
  if (!programFileDeferred_) return;
  runLog_.Line(kLogFinishing);
  finishing_ = true;
  PurgeFolder(run_.AppDir, true);
  if (parentDeferred_) PurgeFolder(run_.ParentDir, true, true);
  finishing_ = false;
}

// What of the series is still there, the record aside, judged by looking.
bool TfrmUnTavelin::SomethingElseRemains() const {
  if (iniFileStays_ || desktopShortcutStays_) return true;
  if (!startMenuFolder_.empty() &&
      ownership::KindOf(startMenuFolder_, startMenuFolder_) == ownership::FolderKind::Owned)
    return true;
  const auto owned = [this](const std::string& folder) {
    return ownership::KindOf(folder, run_.ParentDir) == ownership::FolderKind::Owned;
  };
  if (owned(run_.VideosDir) || owned(run_.XtrasDir)) return true;
  if (!programFileDeferred_ && ownership::KindOf(run_.AppDir, run_.ParentDir) == ownership::FolderKind::Owned)
    return true;
  // The folder above counts where it is the series' alone: it holds no folder but the program folder.
  if (programFolderThere_ && !parentDeferred_) {
    const ownership::HeldFolder parent(run_.ParentDir, run_.ParentDir, road_);
    if (parent.Kind() == ownership::FolderKind::Owned && !parent.HoldsFolderOtherThan(ProgramFolderName())) return true;
  }
  return false;
}

// The folder above, where another program's folder keeps it: it is not the series' alone, so it
// keeps neither the record nor the program file, but the series' top folder is still there.
bool TfrmUnTavelin::SharedTopFolderStays() const {
  return programFolderThere_ && ownership::KindOf(run_.ParentDir, run_.ParentDir) == ownership::FolderKind::Owned;
}

std::wstring TfrmUnTavelin::ProgramFolderName() const {
  return toolkit::Widened(pathrules::FileNamePart(run_.AppDir.substr(0, run_.AppDir.size() - 1)));
}

bool TfrmUnTavelin::ProgramFoldersRemain() const {
  if (!programFolderThere_) return false;
  if (ownership::KindOf(run_.AppDir, run_.ParentDir) == ownership::FolderKind::Owned) return true;
  const ownership::HeldFolder parent(run_.ParentDir, run_.ParentDir, road_);
  return parent.Kind() == ownership::FolderKind::Owned && !parent.HoldsFolder();
}

// No program folder is touched and the record stays; the user still gets the report.
void TfrmUnTavelin::AbortBeforeProgramFolders(const std::string& reason, bool refused) {
  LogError(reason);
  LogError(kAborted);
  aborted_ = true;
  refused_ = refused;
  registry_.reset();
  EndRemoval();
  ReportOutcome();
}

// The exit code, judged by what remains, told to the first process and written to the run's log.
void TfrmUnTavelin::EndRemoval() {
  pathrules::RunEnd end;
  end.noRecord = noRecord_;
  end.refused = refused_;
  end.aborted = aborted_;
  toolkit::TRegIniFile record("");
  record.SetRootKey(HKEY_LOCAL_MACHINE);
  end.remains =
      SomethingElseRemains() || ProgramFoldersRemain() || SharedTopFolderStays() || record.KeyExists(run_.RecordKey);
  exitCode_ = pathrules::ExitCodeFor(end);
  TellFirstProcess(exitCode_);
  runLog_.Line(pathrules::OutcomeLine(exitCode_));
}

void TfrmUnTavelin::DeleteInstallRecord() {
  for (const char* value : kRecordValuesInDeletionOrder) registry_->DeleteKey(run_.RecordKey, value);
  registry_->EraseSection(run_.RecordKey);
  // The deletions may be refused (a key opened for reading only); a record left behind is a failure.
  if (registry_->KeyExists(run_.RecordKey)) LogError(kRecordSurvived);
}

// The series' top folder above a folder it purges: the program folders lie below the folder above
// the program folder; the Start-menu folder is its own.
std::string TfrmUnTavelin::TopFolderOf(const std::string& folder) const {
  const bool programFolder = !run_.ParentDir.empty() && (folder == run_.VideosDir || folder == run_.XtrasDir ||
                                                         folder == run_.AppDir || folder == run_.ParentDir);
  return programFolder ? run_.ParentDir : folder;
}

bool TfrmUnTavelin::PurgeFolder(const std::string& folder, bool clearAttributes, bool onlyWithoutFolders,
                                const std::wstring& kept) {
  // Held from here to its removal: what was checked is what gets listed and emptied.
  ownership::HeldFolder held(folder, TopFolderOf(folder), road_);
  switch (held.Kind()) {
    case ownership::FolderKind::Protected:
      LogError(kProtectedFolder + folder + kUntouched);
      return false;
    case ownership::FolderKind::Link:
      LogError(kLinkedFolder + folder + kUntouched);
      return false;
    case ownership::FolderKind::Unavailable:
      LogError(kFolderNotDeleted + folder + kSharingViolation);
      return false;
    case ownership::FolderKind::Missing:
    case ownership::FolderKind::Owned:
      break;
  }
  bool emptied = held.Kind() == ownership::FolderKind::Owned;
  if (emptied) {
    if (!finishing_) ShowStatus(kStatusFolder + folder);
    lstFiles.SetDirectory(folder);
    // The name might have been made to lead elsewhere before the change of directory.
    emptied = held.IsCurrentDirectory() && !(onlyWithoutFolders && held.HoldsFolderOtherThan(kept));
  }
  if (emptied) {
    lstStrings.Clear();
    std::string base = lstFiles.Directory();
    if (base.empty() || base.back() != '\\') base += '\\';
    const int count = lstFiles.Count();
    lstStrings.Reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) lstStrings.Add(base + lstFiles.Item(i));
    const unsigned deletedBefore = filesDeleted_;
    unsigned listed = 0;
    filesListed_ += static_cast<unsigned>(count);
    prgRemoval.SetProgress(filesDeleted_, filesListed_);
    // Each file goes by its exact name inside the held folder; the ANSI path is for the log only.
    for (int i = 0; i < count; ++i) {
      if (!kept.empty() && ownership::SamePathText(lstFiles.ExactName(i), kept)) continue;
      ++listed;
      if (held.DeleteEntry(lstFiles.ExactName(i), lstFiles.IsLink(i), clearAttributes))
        ++filesDeleted_;
      else
        LogError(kFileNotDeleted + lstStrings.Item(i) + kSharingViolation);
      KeepAnswering();
    }
    prgRemoval.SetProgress(filesDeleted_, filesListed_);
    runLog_.Line(pathrules::FolderCountLine(folder, filesDeleted_ - deletedBefore, listed));
  }
  toolkit::Application().ProcessMessages();
  ownership::MoveWorkingFolderOutOf(folder, run_.IniDir);
  toolkit::Application().ProcessMessages();
  // What goes last keeps its folder until then; nothing is missing yet.
  if (emptied && !kept.empty() && held.HoldsNothingBut(kept)) return true;
  if (held.Kind() == ownership::FolderKind::Owned && (!emptied || !held.Remove()))
    LogError(kFolderNotDeleted + folder + kSharingViolation);
  return false;
}

// The user's answer to the report is the last word: a close asked for earlier in the run no longer
// counts once the report has been answered.
void TfrmUnTavelin::ReportOutcome() {
  prgRemoval.Hide();
  if (runLog_.Failed()) LogError(kLogNotWritten + runLog_.Path());
  runLog_.Close();
  const bool asks = request_.face == Face::Window;
  if (errLog.Count() == 0) {
    if (asks) toolkit::MessageDlg(kSuccess, TMsgDlgType::Information, {TMsgDlgBtn::OK});
    closeRequested_ = false;
    Close();
    return;
  }
  LogError(kEndOfLog);
  if (logWriteFailed_) {
    logFileCurrent_ = WriteWholeLogFile();
    logWriteFailed_ = false;
  }
  // The log file is missing, stale or cut where its last write did not go through whole; the list
  // says so, once, as its last line.
  if (!logFileCurrent_) errLog.Add(kLogNotWritten + std::string(kLogFile));
  // Nobody waits for an answer: the run ends here, its exit code telling how.
  const TModalResult answer =
      asks ? toolkit::MessageDlg(kOfferErrors, TMsgDlgType::Information, {TMsgDlgBtn::Yes, TMsgDlgBtn::No})
           : TModalResult::No;
  closeRequested_ = false;
  if (answer == TModalResult::Yes)
    ShowErrorList();
  else
    Close();
}

// The list covers the label, which then is hidden, so that a screen reader no longer reads the last
// status. It ends above the buttons' row, so that no line lies beneath Close; the window may now be
// resized and maximised and the list follows it. Close takes the focus: Enter or Escape ends the
// program, Tab reaches the list.
void TfrmUnTavelin::ShowErrorList() {
  lblOut.Hide();
  AllowResizing();
  btnCancel.AnchorBottomRight();
  errLog.AlignAbove(btnCancel, kGapAboveButtons);
  errLog.Show();
  btnCancel.Show();
  btnCancel.SetFocus();
}

// Below the status line while the removal runs; it leaves room for buttons that a run left shown.
void TfrmUnTavelin::ShowProgress() {
  filesListed_ = filesDeleted_ = 0;
  prgRemoval.Reset();
  TRect bounds = kProgressBounds;
  if (btnYes.Visible() || btnCancel.Visible()) bounds.width = btnYes.Bounds().left - kGapBesideButtons - bounds.left;
  prgRemoval.SetBounds(bounds);
  prgRemoval.Show();
}

// Lets the window answer, with the bar brought up to date first, at most every few dozen ms.
void TfrmUnTavelin::KeepAnswering() {
  if (!toolkit::Application().MessagesDue()) return;
  prgRemoval.SetProgress(filesDeleted_, filesListed_);
  toolkit::Application().ProcessMessages();
}
