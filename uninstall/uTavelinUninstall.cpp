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
const unsigned long kFirstProcessPatienceMs = 30000;  // then the removal goes on regardless

// ---- Layout, at 96 ppi.
const int kGapAboveButtons = 4;
const TRect kProgressBounds = {16, 88, 448, 16};  // below the status line, across the buttons' row
const int kGapBesideButtons = 8;                  // where a run leaves the buttons shown
// A long error list opens large enough to read: 20 rows at least, as far as the work area allows,
// otherwise no more than two thirds of its height.
const toolkit::TListFit kErrorListFit = {20, 67};

// ---- Texts of the window.
const char kQuestion[] = "Do you wish to uninstall ALL Tav\xE9lin educational programs?";
const char kConfirmation[] = "Uninstall?";
const char kStatusSuffix[] = "...";
const char kSuccess[] = "Uninstall completed successfully!";
const char kOfferErrors[] = "Uninstall was not completely successful. Would you like to view the errors?";
const char kEndOfLog[] = "end of file";
const char kLogNotWritten[] = "Could not write the log file ";
const char kErrorListName[] = "Errors";
const char kProgressName[] = "Progress";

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

}  // namespace

TfrmUnTavelin::TfrmUnTavelin(std::vector<std::string> arguments, ownership::DeletionRoad road)
    : TForm({"Uninstall", 488, 148, {"Comic Sans MS", -11}}),
      lblOut(*this, {0, 0, 480, 120}, toolkit::TAlign::Client, kQuestion),
      lstFiles(*this, {424, 16, 145, 97}, {false, true, 15, false, ""}),
      lstStrings(*this, {376, 32, 121, 97}, toolkit::TAlign::None, {false, true, 15, false, ""}),
      errLog(*this, {0, 0, 480, 120}, toolkit::TAlign::Client, {false, false, 15, true, kErrorListName}),
      prgRemoval(*this, kProgressBounds, kProgressName),
      btnYes(*this, {288, 80, 75, 25}, "&Yes"),
      btnCancel(*this, {376, 80, 75, 25}, "&Close"),
      arguments_(std::move(arguments)),
      road_(road),
      logFile_(kLogFile) {
  OnActivate = [this] { FormActivate(); };
  OnCloseQuery = [this] { return FormCloseQuery(); };
  btnYes.OnClick = [this] { btnYesClick(); };
  btnCancel.OnClick = [this] { btnCancelClick(); };
  btnCancel.Cancel = true;
  // The copy hides its buttons as it starts; hidden from the outset, they never take the focus when
  // the window first activates.
  if (pathrules::IsAutomaticRun(arguments_)) {
    btnYes.Hide();
    btnCancel.Hide();
  }
}

void TfrmUnTavelin::FormActivate() {
  if (!pathrules::IsAutomaticRun(arguments_)) return;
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
  lblOut.SetCaption(text + kStatusSuffix);
  lblOut.Repaint();
}

void TfrmUnTavelin::LogError(const std::string& text) {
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

  run_.RecordKey = kRecordKey;
  registry_ = std::make_unique<toolkit::TRegIniFile>("");
  registry_->SetRootKey(HKEY_LOCAL_MACHINE);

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

  switch (pathrules::PhaseForArguments(arguments_)) {
    case pathrules::Phase::Relaunch:
      RunFirstPhase();
      break;
    case pathrules::Phase::Removal:
      RunRemovalPass();
      break;
    case pathrules::Phase::Nothing:
      registry_.reset();
      break;
  }
}

void TfrmUnTavelin::RunFirstPhase() {
  registry_.reset();
  logFile_.Close();  // the copy writes it next
  std::string attempted;
  if (!ownership::StartCopyOfThisProgram(attempted)) {
    LogError(kCopyNotStarted + attempted);
    ReportOutcome();
    return;
  }
  Close();
}

void TfrmUnTavelin::RunRemovalPass() {
  // The process that started this copy may still be ending, its program file still in use.
  WaitForFirstProcess(kFirstProcessPatienceMs, [] { toolkit::Application().ProcessMessages(); });
  ShowProgress();

  // Each removal pass looks at the system's folders as they are now, and sets its program folders
  // anew: until then no folder lies below them.
  ownership::TakeSystemFolders();
  run_.AppDir.clear();
  run_.VideosDir.clear();
  run_.XtrasDir.clear();
  run_.ParentDir.clear();

  ShowStatus(kStatusIniFile);
  if (run_.IniFile.empty() || !ownership::DeleteRecordFile(run_.IniFile, ownership::RecordFile::IniFile))
    LogError(kIniFileNotDeleted);

  ShowStatus(kStatusStartMenu);
  std::string startMenuFolder;
  if (!ReadRecordPath(kShortcuts, startMenuFolder))
    LogError(kNoStartMenu);
  else
    PurgeFolder(startMenuFolder + "\\", false);

  ShowStatus(kStatusDesktop);
  std::string desktopShortcut;
  if (!ReadRecordPath(kDesktopShortcuts, desktopShortcut))
    LogError(kNoDesktopShortcut);
  else if (!ownership::DeleteRecordFile(desktopShortcut, ownership::RecordFile::DesktopShortcut))
    LogError(kDesktopNotDeleted);

  // A value that names no absolute folder would let relative folder texts resolve against whatever
  // the working folder is; it counts as missing.
  std::string uninstallString;
  run_.AppDir = ReadRecordValue(kUninstallString, uninstallString) ? ownership::ProgramFolderOf(uninstallString) : "";
  if (run_.AppDir.empty()) {
    AbortBeforeProgramFolders(kNoUninstallDir);
    return;
  }
  run_.VideosDir = run_.AppDir + "Videos\\";
  run_.XtrasDir = run_.AppDir + "Xtras\\";
  run_.ParentDir = pathrules::ParentDirOf(run_.AppDir);
  // The program folders are purged only below a program folder the series can own: never below a
  // system or user folder, nor behind a link.
  const ownership::FolderKind programFolder = ownership::KindOf(run_.AppDir, run_.ParentDir);
  if (programFolder == ownership::FolderKind::Protected) {
    AbortBeforeProgramFolders(kProtectedFolder + run_.AppDir + kUntouched);
    return;
  }
  if (programFolder == ownership::FolderKind::Link) {
    AbortBeforeProgramFolders(kLinkedFolder + run_.AppDir + kUntouched);
    return;
  }
  const bool programFolderThere = programFolder != ownership::FolderKind::Missing;
  if (!programFolderThere) LogError(kNoProgramFolder + run_.AppDir);

  ShowStatus(kStatusProgramFiles);
  for (const std::string* folder : {&run_.VideosDir, &run_.XtrasDir, &run_.AppDir}) PurgeFolder(*folder, true);
  // The folder above may be shared with other programs: it is emptied only when it goes, and never
  // where the program folder was not there to show that it is the series'.
  if (programFolderThere) PurgeFolder(run_.ParentDir, true, true);

  ShowStatus(kStatusRegistry);
  DeleteInstallRecord();
  registry_.reset();

  ShowStatus(kStatusComplete);
  ReportOutcome();
}

// No program folder is touched and the record stays; the user still gets the report.
void TfrmUnTavelin::AbortBeforeProgramFolders(const std::string& reason) {
  LogError(reason);
  LogError(kAborted);
  registry_.reset();
  ReportOutcome();
}

void TfrmUnTavelin::DeleteInstallRecord() {
  for (const char* value : kRecordValuesInDeletionOrder) registry_->DeleteValue(run_.RecordKey, value);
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

void TfrmUnTavelin::PurgeFolder(const std::string& folder, bool clearAttributes, bool onlyWithoutFolders) {
  // Held from here to its removal: what was checked is what gets listed and emptied.
  ownership::HeldFolder held(folder, TopFolderOf(folder), road_);
  switch (held.Kind()) {
    case ownership::FolderKind::Protected:
      LogError(kProtectedFolder + folder + kUntouched);
      return;
    case ownership::FolderKind::Link:
      LogError(kLinkedFolder + folder + kUntouched);
      return;
    case ownership::FolderKind::Unavailable:
      LogError(kFolderNotDeleted + folder + kSharingViolation);
      return;
    case ownership::FolderKind::Missing:
    case ownership::FolderKind::Owned:
      break;
  }
  bool emptied = held.Kind() == ownership::FolderKind::Owned;
  if (emptied) {
    ShowStatus(kStatusFolder + folder);
    lstFiles.SetDirectory(folder);
    // The name might have been made to lead elsewhere before the change of directory.
    emptied = held.IsCurrentDirectory() && !(onlyWithoutFolders && held.HoldsFolder());
  }
  if (emptied) {
    lstStrings.Clear();
    std::string base = lstFiles.Directory();
    if (base.empty() || base.back() != '\\') base += '\\';
    const int count = lstFiles.Count();
    lstStrings.Reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) lstStrings.Add(base + lstFiles.Item(i));
    filesListed_ += static_cast<unsigned>(count);
    prgRemoval.SetProgress(filesDeleted_, filesListed_);
    // Each file goes by its exact name inside the held folder; the ANSI path is for the log only.
    for (int i = 0; i < count; ++i) {
      if (held.DeleteEntry(lstFiles.ExactName(i), lstFiles.IsLink(i), clearAttributes))
        ++filesDeleted_;
      else
        LogError(kFileNotDeleted + lstStrings.Item(i) + kSharingViolation);
      KeepAnswering();
    }
    prgRemoval.SetProgress(filesDeleted_, filesListed_);
  }
  toolkit::Application().ProcessMessages();
  ownership::MoveWorkingFolderOutOf(folder, run_.IniDir);
  toolkit::Application().ProcessMessages();
  if (held.Kind() == ownership::FolderKind::Owned && (!emptied || !held.Remove()))
    LogError(kFolderNotDeleted + folder + kSharingViolation);
}

// The user's answer to the report is the last word: a close asked for earlier in the run no longer
// counts once the report has been answered.
void TfrmUnTavelin::ReportOutcome() {
  prgRemoval.Hide();
  if (errLog.Count() == 0) {
    toolkit::MessageDlg(kSuccess, TMsgDlgType::Information, {TMsgDlgBtn::OK});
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
