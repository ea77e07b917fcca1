#include "removal/Removal.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "handover/FirstProcess.h"
#include "handover/Relaunch.h"
#include "pathrules/pathrules.h"
#include "request/Request.h"
#include "toolkit/base/Errors.h"
#include "toolkit/base/Files.h"

namespace removal {

namespace {

// ---- The install record the series' installer leaves behind. "Tav\xE9lin" holds the ANSI byte 0xE9.
const char kRecordKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tav\xE9lin Edu Series";
const char kIniFile[] = "IniFile";
const char kShortcuts[] = "Shortcuts";
const char kDesktopShortcuts[] = "DesktopShortcuts";
const char kDisplayName[] = "DisplayName";
const char kUninstallString[] = "UninstallString";
const char* const kRecordValuesInDeletionOrder[] = {kShortcuts, kDesktopShortcuts, kDisplayName, kUninstallString,
                                                    kIniFile};
// The values whose folders the removal pass purges.
const char* const kFolderValues[] = {kUninstallString, kShortcuts};

// ---- Files and folders.
const char kDriveC[] = "c:\\";
const unsigned long kFirstProcessPatienceMs = 30000;  // then the program file is tried regardless
// What a purge deletes: entries with none of these attributes (0x8 marks a volume label).
const DWORD kNotListed = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY | 0x8;

// ---- Status texts and error lines.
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
const char kUnknownError[] = "Unknown error";
const char kLogNotWritten[] = "Could not write the log file ";
const char kValueNotExact[] = "The registry value ";
const char kOutsideCodePage[] = " holds characters outside the system code page";
const char kNothingTouched[] = ": nothing it names is touched";

// ---- Lines of the run's own log ("/LOG=path") beside the error lines.
const char kLogStatusPrefix[] = "Step: ";
const char kLogHostError[] = "Error: ";
const char kRecordNotBack[] = "Could not write the registry entries back";
const char kRecordBackStep[] = "Writing the registry entries back: the program file is still there";
const char kFinishingStep[] = "Deleting the program file and the folders that hold it, last";
const char kLogNotExact[] = "Named nothing: the registry value ";
const char kHeldByAnotherStep[] =
    "The program file is held by another process that does not share its deletion: the record stays";

// ---- Lines only a plan has.
const char kRecordName[] = "registry entries HKEY_LOCAL_MACHINE\\";
const char kSharedFolderWhy[] = "it holds another program's folder";
const char kNotTheSeriesWhy[] = "not the series' own file";

// The folder as the host reports it once it is the working folder (absolute, no trailing separator
// except at a drive root), then a separator: the front of each file's path in the lines.
std::string FileLineFront(const std::string& folder) {
  const std::wstring wide = toolkit::Widened(folder);
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
  }
  full.resize(length < full.size() ? length : 0);
  const bool driveRoot = full.size() == 3 && full[1] == L':';
  if (!driveRoot && full.size() > 1 && full.back() == L'\\') full.pop_back();
  std::string front = toolkit::Narrowed(full);
  if (front.empty() || front.back() != '\\') front += '\\';
  return front;
}

// A listed entry the purge deletes: a plain file, not the one that goes last.
bool IsFileToGo(const ownership::ListedEntry& entry, const std::wstring& kept) {
  return !(entry.attributes & kNotListed) && !(!kept.empty() && ownership::SamePathText(entry.name, kept));
}

// Names in the ANSI code page compared byte by byte without regard to case, through a table made
// once: each byte stands for the lowest byte that is the same letter but for case, told as the file
// system tells names apart (toolkit::CompareIgnoringCase), so that no comparison widens a name.
bool PrecedesWithoutCase(const std::string& a, const std::string& b) {
  static const std::array<unsigned char, 256> key = [] {
    std::array<std::wstring, 256> wide;
    for (int c = 0; c < 256; ++c) wide[c] = toolkit::Widened(std::string(1, static_cast<char>(c)));
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
      int same = 0;
      while (same < c && toolkit::CompareIgnoringCase(wide[same], wide[c]) != 0) ++same;
      table[c] = static_cast<unsigned char>(same);
    }
    return table;
  }();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return key[static_cast<unsigned char>(x)] < key[static_cast<unsigned char>(y)];
  });
}

bool StartsWith(const std::string& text, const char* front) { return text.compare(0, strlen(front), front) == 0; }

// What a face threw, carried inside the engine to the end of the pass that was running, where it
// ends the pass as a host error.
struct FaceFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Marks the common start or the removal pass while it runs: a face's failure ends it.
struct PassMark {
  bool& running;
  explicit PassMark(bool& r) : running(r) { running = true; }
  ~PassMark() { running = false; }
};

// The word a plan gives a line of the removal, by what the line says.
pathrules::PlanWord PlanWordOf(const std::string& line) {
  using pathrules::PlanWord;
  const auto startsWithOneOf = [&line](std::initializer_list<const char*> fronts) {
    return std::any_of(fronts.begin(), fronts.end(), [&line](const char* front) { return StartsWith(line, front); });
  };
  if (startsWithOneOf({kProtectedFolder, kLinkedFolder})) return PlanWord::Refuse;
  if (startsWithOneOf({kNoIniFile, kNoStartMenu, kNoDesktopShortcut, kNoUninstallDir, kNoProgramFolder}))
    return PlanWord::Missing;
  if (StartsWith(line, kAborted)) return PlanWord::Abort;
  if (StartsWith(line, kLogNotWritten)) return PlanWord::Error;
  return PlanWord::Stay;
}

pathrules::PlanWord PlanWordOf(FileFate fate) {
  switch (fate) {
    case FileFate::Deleted:
      return pathrules::PlanWord::Delete;
    case FileFate::NotTheSeries:
      return pathrules::PlanWord::Refuse;
    case FileFate::Missing:
      return pathrules::PlanWord::Missing;
    case FileFate::Stays:
      break;
  }
  return pathrules::PlanWord::Stay;
}

std::unique_ptr<Executor> ExecutorFor(Deeds deeds) {
  if (deeds == Deeds::Planned) return std::make_unique<PlanningExecutor>();
  return std::make_unique<DeletingExecutor>();
}

}  // namespace

Engine::Engine(Observer& observer, const std::string& runLogPath, Deeds deeds)
    : observer_(observer),
      executor_(ExecutorFor(deeds)),
      log_(deeds == Deeds::Done),
      runLog_(runLogPath, RunLog::Start::Anew) {}

template <typename Call>
void Engine::Tell(Call call) {
  try {
    call(observer_);
    return;
  } catch (const std::exception& error) {
    if (faceError_.empty()) faceError_ = *error.what() ? error.what() : kUnknownError;
  } catch (...) {
    if (faceError_.empty()) faceError_ = kUnknownError;
  }
  if (inPass_) throw FaceFailure(faceError_);
}

void Engine::Log(const std::string& line) { Log(line, PlanWordOf(line)); }

void Engine::Log(const std::string& line, pathrules::PlanWord word) {
  std::string logged = line;
  if (Planning()) {
    logged = pathrules::PlanLine(word, planReason_.empty() ? line : line + " (" + planReason_ + ")");
    planReason_.clear();
  }
  log_.Add(logged);
  runLog_.Line(logged);
  Tell([&logged](Observer& face) { face.OnLine(logged); });
}

void Engine::Plan(pathrules::PlanWord word, const std::string& text) {
  if (!Planning()) return;
  const std::string line = pathrules::PlanLine(word, text);
  log_.Add(line);
  runLog_.Line(line);
  Tell([&line](Observer& face) { face.OnLine(line); });
}

void Engine::RunLogLine(pathrules::PlanWord word, const std::string& text, const std::string& removalLine) {
  if (Planning())
    Plan(word, text);
  else
    runLog_.Line(removalLine);
}

void Engine::Status(const std::string& text) {
  RunLogLine(pathrules::PlanWord::Step, text, kLogStatusPrefix + text);
  Tell([&text](Observer& face) { face.OnStatus(text); });
}

void Engine::Idle() {
  Tell([](Observer& face) { face.OnIdle(); });
}

void Engine::Progress() {
  Tell([this](Observer& face) { face.OnProgress(filesDone_, filesToGo_); });
}

// The wait for the first process to end: the face answers its window meanwhile. A face that fails
// here cannot stop the pass, which has deleted the record already: the run waits by itself.
void Engine::WaitFor(HANDLE object, unsigned long timeoutMs) {
  const DWORD started = GetTickCount();
  try {
    observer_.WaitFor(object, timeoutMs);
    return;
  } catch (const std::exception& error) {
    runLog_.Line(kLogHostError + std::string(error.what()));
  } catch (...) {
    runLog_.Line(kLogHostError + std::string(kUnknownError));
  }
  const DWORD spent = GetTickCount() - started;
  WaitForSingleObject(object, spent < timeoutMs ? timeoutMs - spent : 0);
}

bool Engine::Ask(const std::function<bool(Observer&)>& question, bool& answer) {
  answer = false;
  try {
    answer = question(observer_);
    return true;
  } catch (const std::exception& error) {
    HostError(*error.what() ? error.what() : kUnknownError);
  } catch (...) {
    HostError(kUnknownError);
  }
  return false;
}

void Engine::HostError(const std::string& message) {
  outcome_.ending = Ending::HostError;
  outcome_.hostError = message;
  RunLogLine(pathrules::PlanWord::Error, message, kLogHostError + message);
}

int ExitCodeOf(const Outcome& outcome) {
  request::RunEnd end;
  end.copyFailed = outcome.copyNotStarted;
  end.hostError = outcome.ending == Ending::HostError;
  end.noRecord = outcome.noRecord;
  end.refused = outcome.refused;
  end.aborted = outcome.ending == Ending::Aborted;
  end.remains = outcome.remains.Any() || outcome.remains.sharedParentDir;
  return request::ExitCodeFor(end);
}

// A text the code page cannot hold exactly names nothing, as a missing value: Windows' own ANSI form
// of it would be a look-alike ("Omega" for "\u03A9mega") or hold "?", either of which may be
// another program's name.
bool Engine::ReadRecordValue(const std::string& name, std::string& value, bool* notExact) const {
  bool inexact = false;
  const std::optional<std::string> read = record_ ? record_->Read(name, &inexact) : std::nullopt;
  if (notExact) *notExact = inexact;
  value = read.value_or(std::string());
  return read.has_value();
}

// A relative text would resolve against whatever the working folder is: it names nothing, exactly
// as a missing value. The run's log says where a value named nothing for its characters.
bool Engine::ReadRecordPath(const std::string& name, std::string& value) {
  bool notExact = false;
  const bool read = ReadRecordValue(name, value, &notExact) && pathrules::IsAbsolute(value);
  // A plan gives the reason with the line that the value could not be read.
  if (notExact && Planning())
    planReason_ = kValueNotExact + name + kOutsideCodePage;
  else if (notExact)
    runLog_.Line(kLogNotExact + name + kOutsideCodePage);
  return read;
}

// The values that name folders the pass purges: where one holds a text the code page cannot hold
// exactly, no folder of the series can be told from a look-alike of another program's, so nothing
// is touched and the record stays, with the line that says which value and why.
// A value of a wrong type is left for its step to report.
bool Engine::RefuseFoldersNotNamedExactly() {
  for (const char* folderValue : kFolderValues) {
    bool notExact = false;
    try {
      std::string value;
      ReadRecordValue(folderValue, value, &notExact);
    } catch (const toolkit::ERegistryException&) {
    }
    if (!notExact) continue;
    outcome_.refused = true;
    Abort(kValueNotExact + std::string(folderValue) + kOutsideCodePage + kNothingTouched);
    return true;
  }
  return false;
}

bool Engine::CommonStart() {
  try {
    const PassMark pass(inPass_);
    run_ = RunState();
    run_.RecordKey = kRecordKey;
    if (Planning()) Plan(pathrules::PlanWord::Plan, pathrules::PlanHeadingText());
    record_ = std::make_unique<InstallRecord>(run_.RecordKey);
    outcome_.noRecord = !record_->Opened();
    std::string iniFile;
    if (!ReadRecordPath(kIniFile, iniFile)) {
      Log(kNoIniFile);
    } else {
      // Archive only: a read-only ini file can then be deleted by the removal pass. Only on a file
      // the removal pass may delete: never one of Windows' own, never through a link or on a file
      // with other names, where the attributes would change elsewhere.
      executor_->ClearIniFileAttributes(iniFile);
      run_.IniFile = iniFile;
      run_.IniDir = pathrules::FolderPart(iniFile);
    }
    toolkit::ChDir(kDriveC);
    return true;
  } catch (const std::exception& error) {
    HostError(error.what());
  } catch (...) {
    HostError(kUnknownError);
  }
  return false;
}

bool Engine::StartCopy(const request::Request& request, toolkit::UniqueHandle& outcome) {
  record_.reset();
  log_.Close();     // the copy writes it next
  runLog_.Close();  // and this one
  std::string attempted;
  if (ownership::StartCopyOfThisProgram(request, attempted, outcome)) return true;
  Log(kCopyNotStarted + attempted);
  outcome_.ending = Ending::Aborted;
  outcome_.copyNotStarted = true;
  return false;
}

void Engine::RemoveSeries(ownership::DeletionRoad road) {
  road_ = road;
  try {
    const PassMark pass(inPass_);
    // What the first process handed over: its handle, for the wait before its program file goes,
    // and where it hears the outcome.
    executor_->TakeHandOver();
    // The record as it is now, to be written back where its program file cannot go after all.
    if (record_) record_->KeepValues();
    // Each removal pass looks at the system's folders as they are now, and sets its program
    // folders anew: until then no folder lies below them.
    ownership::ForgetSystemFolders();
    // Judging those folders takes the system's protected folders (and the shell): only where a run
    // log is wanted.
    if (runLog_.Wanted()) runLog_.KeepOutOf(FoldersToPurge());
    if (RefuseFoldersNotNamedExactly()) return;
    run_.AppDir.clear();
    run_.VideosDir.clear();
    run_.XtrasDir.clear();
    run_.ParentDir.clear();

    Status(kStatusIniFile);
    const FileFate ini = run_.IniFile.empty()
                             ? FileFate::Missing
                             : executor_->DeleteRecordFile(run_.IniFile, ownership::RecordFile::IniFile);
    LogFileFate(ini, run_.IniFile, kIniFileNotDeleted);

    // The measure of the progress, before the first file of a purge goes (after the ini file, which
    // is no purge's, so that the removal's first deletion comes as early as it can).
    filesDone_ = filesDeleted_ = 0;
    filesToGo_ = CountFilesToGo(road_);
    Progress();

    Status(kStatusStartMenu);
    if (!ReadRecordPath(kShortcuts, startMenuFolder_)) {
      startMenuFolder_.clear();
      Log(kNoStartMenu);
    } else {
      PurgeFolder(startMenuFolder_ + "\\", false);
    }

    Status(kStatusDesktop);
    if (!ReadRecordPath(kDesktopShortcuts, desktopShortcut_)) {
      desktopShortcut_.clear();
      Log(kNoDesktopShortcut);
    } else {
      LogFileFate(executor_->DeleteRecordFile(desktopShortcut_, ownership::RecordFile::DesktopShortcut),
                  desktopShortcut_, kDesktopNotDeleted);
    }

    if (!RemoveProgramFolders()) return;

    Status(kStatusRegistry);
    // While something else stays, the record stays, and with it the program file: a second run
    // removes the rest.
    if (!SomethingElseRemains()) FinishSeries();
    record_.reset();

    Status(kStatusComplete);
    outcome_.ending = Ending::Completed;
  } catch (const std::exception& error) {
    HostError(error.what());
  } catch (...) {
    HostError(kUnknownError);
  }
}

// False where the pass aborts before them.
bool Engine::RemoveProgramFolders() {
  // A value that names no absolute folder would let relative folder texts resolve against whatever
  // the working folder is; it counts as missing.
  std::string uninstallString;
  run_.AppDir = ReadRecordValue(kUninstallString, uninstallString) ? pathrules::AppDirOf(uninstallString) : "";
  if (run_.AppDir.empty()) {
    Abort(kNoUninstallDir);
    return false;
  }
  run_.VideosDir = run_.AppDir + "Videos\\";
  run_.XtrasDir = run_.AppDir + "Xtras\\";
  run_.ParentDir = pathrules::ParentDirOf(run_.AppDir);
  // The program folders are purged only below a program folder the series can own: never below a
  // system or user folder, nor behind a link.
  const ownership::FolderKind programFolder = ownership::KindOf(run_.AppDir, run_.ParentDir);
  if (programFolder == ownership::FolderKind::Protected || programFolder == ownership::FolderKind::Link) {
    outcome_.refused = true;
    const char* left = programFolder == ownership::FolderKind::Protected ? kProtectedFolder : kLinkedFolder;
    Abort(left + run_.AppDir + kUntouched);
    return false;
  }
  appDirThere_ = programFolder != ownership::FolderKind::Missing;
  if (!appDirThere_) Log(kNoProgramFolder + run_.AppDir);

  // The program file the record names is what a second run starts: it goes last, after the record,
  // and only where nothing else of its folders stays.
  const std::string programFile = pathrules::ProgramPathOf(uninstallString);
  programFile_ = toolkit::Widened(pathrules::FileNamePart(programFile));
  Status(kStatusProgramFiles);
  for (const std::string* folder : {&run_.VideosDir, &run_.XtrasDir}) PurgeFolder(*folder, true);
  programFileDeferred_ = PurgeFolder(run_.AppDir, true, false, programFile_);
  // The folder above may be shared with other programs: it is emptied only when it goes, and never
  // where the program folder was not there to show that it is the series'.
  if (appDirThere_)
    parentDeferred_ = PurgeFolder(run_.ParentDir, true, true, programFileDeferred_ ? AppDirName() : std::wstring());
  return true;
}

// Nothing but the program file and the folders that hold it remains. Where the first process runs
// from that very file, it cannot go before that process ends, and that process ends only once it has
// heard the outcome: the record goes first, the outcome is told, and the file follows once the first
// process is gone. Otherwise the file goes first, and the record only once the folders are gone.
void Engine::FinishSeries() {
  const std::wstring programPath = toolkit::Widened(run_.AppDir) + programFile_;
  // Another process runs from the program file (a second start left at its question): it cannot go
  // while that runs, so the record stays with it, for a run once that process has ended.
  if (programFileDeferred_ && ownership::AnotherProcessRunsFrom(programPath)) {
    KeepProgramFile();
    return;
  }
  if (programFileDeferred_ && executor_->FirstProcessRunsFrom(programPath)) {
    // Known before the code is told: a process that holds the program file without sharing its
    // deletion (anyone who may read it can) keeps it once the first process has ended, so the
    // record stays with it. The first process's own hold shares deletion by now: this sees others.
    if (ownership::HeldWithoutDeleteSharing(programPath)) {
      RunLogLine(pathrules::PlanWord::Step, kHeldByAnotherStep, kLogStatusPrefix + std::string(kHeldByAnotherStep));
      KeepProgramFile();
      return;
    }
    DeleteInstallRecord();
    if (executor_->RecordThere(run_.RecordKey)) return;  // the record stays, and so does the file
    // The code the run ends with, judged as Finish judges it, but with what goes once the first
    // process has ended (the program file and the folders that hold it) counted as gone.
    Outcome told = outcome_;
    told.ending = Ending::Completed;
    told.remains = LookAtWhatRemains(true);
    executor_->TellFirstProcess(ExitCodeOf(told));
    executor_->WaitForFirstProcessToEnd(kFirstProcessPatienceMs,
                                        [this](HANDLE object, unsigned long timeoutMs) { WaitFor(object, timeoutMs); });
    FinishProgramFolders();
    // Something else still holds the program file (or runs from it): the record comes back as it
    // was, so that a second run can finish. Where the file went, a record would name nothing to run.
    if (executor_->NameThere(programPath)) {
      RunLogLine(pathrules::PlanWord::Step, kRecordBackStep, kLogStatusPrefix + std::string(kRecordBackStep));
      if (!executor_->WriteRecordBack(*record_)) Log(kRecordNotBack);
    }
    return;
  }
  FinishProgramFolders();
  if (!ProgramFoldersRemain()) DeleteInstallRecord();
}

// The program file and the folders left for the end stay, and so does the record: their lines, as
// where a file in them is in use.
void Engine::KeepProgramFile() {
  Log(kFileNotDeleted + FileLineFront(run_.AppDir) + pathrules::PrintableName(toolkit::Narrowed(programFile_)) +
      kSharingViolation);
  Log(kFolderNotDeleted + run_.AppDir + kSharingViolation);
  if (parentDeferred_) Log(kFolderNotDeleted + run_.ParentDir + kSharingViolation);
}

// The program file and the folders left for the end: the program folder, then the folder above.
void Engine::FinishProgramFolders() {
  if (!programFileDeferred_) return;
  RunLogLine(pathrules::PlanWord::Step, kFinishingStep, kLogStatusPrefix + std::string(kFinishingStep));
  finishing_ = true;
  PurgeFolder(run_.AppDir, true);
  if (parentDeferred_) PurgeFolder(run_.ParentDir, true, true);
  finishing_ = false;
}

// What of the series is still there, the record, the program file and the folders that hold it
// aside, judged by looking.
bool Engine::SomethingElseRemains() const {
  if (!run_.IniFile.empty() && executor_->RecordFileThere(run_.IniFile, ownership::RecordFile::IniFile)) return true;
  if (!desktopShortcut_.empty() && executor_->RecordFileThere(desktopShortcut_, ownership::RecordFile::DesktopShortcut))
    return true;
  const std::string startMenu = startMenuFolder_ + "\\";
  if (!startMenuFolder_.empty() && OwnedFolderThere(startMenu, startMenu)) return true;
  const auto owned = [this](const std::string& folder) { return OwnedFolderThere(folder, run_.ParentDir); };
  if (owned(run_.VideosDir) || owned(run_.XtrasDir)) return true;
  if (!programFileDeferred_ && owned(run_.AppDir)) return true;
  // The folder above counts where it is the series' alone: it holds no folder but the program folder.
  if (appDirThere_ && !parentDeferred_) {
    const ownership::HeldFolder parent(run_.ParentDir, run_.ParentDir, road_);
    if (parent.Kind() == ownership::FolderKind::Owned && !executor_->FolderGone(parent) &&
        !executor_->HoldsFolderOtherThan(parent, AppDirName()))
      return true;
  }
  return false;
}

// The program folder, or the folder above where it holds no other folder, still there.
bool Engine::ProgramFoldersRemain() const {
  if (!appDirThere_) return false;
  if (OwnedFolderThere(run_.AppDir, run_.ParentDir)) return true;
  const ownership::HeldFolder parent(run_.ParentDir, run_.ParentDir, road_);
  return parent.Kind() == ownership::FolderKind::Owned && !executor_->FolderGone(parent) &&
         !executor_->HoldsFolderOtherThan(parent, std::wstring());
}

// A folder the series may purge, there after the deeds so far.
bool Engine::OwnedFolderThere(const std::string& folder, const std::string& top) const {
  const ownership::HeldFolder held(folder, top, ownership::DeletionRoad::ListingMarksLinks);
  return held.Kind() == ownership::FolderKind::Owned && !executor_->FolderGone(held);
}

// A record file's line where it did not go; in a plan, what goes has its line too.
void Engine::LogFileFate(FileFate fate, const std::string& path, const char* notDeleted) {
  if (fate == FileFate::Deleted) {
    Plan(pathrules::PlanWord::Delete, path);
  } else if (fate == FileFate::NotTheSeries && Planning()) {
    Log(std::string(notDeleted) + " (" + path + ": " + kNotTheSeriesWhy + ")", pathrules::PlanWord::Refuse);
  } else {
    Log(notDeleted, PlanWordOf(fate));
  }
}

std::wstring Engine::AppDirName() const {
  return toolkit::Widened(pathrules::FileNamePart(run_.AppDir.substr(0, run_.AppDir.size() - 1)));
}

// No program folder is touched and the record stays.
void Engine::Abort(const std::string& reason) {
  Log(reason);
  Log(kAborted);
  record_.reset();
  outcome_.ending = Ending::Aborted;
}

void Engine::DeleteInstallRecord() {
  const std::vector<const char*> values(std::begin(kRecordValuesInDeletionOrder),
                                        std::end(kRecordValuesInDeletionOrder));
  // The deletions may be refused (a key opened for reading only); a record left behind is a failure.
  if (executor_->DeleteRecord(*record_, values))
    Plan(pathrules::PlanWord::Delete, kRecordName + run_.RecordKey);
  else
    Log(kRecordSurvived);
}

// The series' top folder above a folder it purges: the program folders lie below the folder above
// the program folder; the Start-menu folder is its own.
std::string Engine::TopFolderOf(const std::string& folder) const {
  const bool programFolder = !run_.ParentDir.empty() && (folder == run_.VideosDir || folder == run_.XtrasDir ||
                                                         folder == run_.AppDir || folder == run_.ParentDir);
  return programFolder ? run_.ParentDir : folder;
}

bool Engine::PurgeFolder(const std::string& folder, bool clearAttributes, bool onlyWithoutFolders,
                         const std::wstring& kept) {
  // Held from here to its removal: what was checked is what gets listed and emptied.
  ownership::HeldFolder held(folder, TopFolderOf(folder), road_);
  switch (held.Kind()) {
    case ownership::FolderKind::Protected:
      Log(kProtectedFolder + folder + kUntouched);
      return false;
    case ownership::FolderKind::Link:
      Log(kLinkedFolder + folder + kUntouched);
      return false;
    case ownership::FolderKind::Unavailable:
      Log(kFolderNotDeleted + folder + kSharingViolation);
      return false;
    case ownership::FolderKind::Missing:
      Idle();
      return false;
    case ownership::FolderKind::Owned:
      break;
  }
  if (!finishing_) Status(kStatusFolder + folder);
  // The path might have been made to lead elsewhere meanwhile: its files are deleted by their paths.
  const bool leadsHere = held.PathLeadsHere();
  const bool shared = leadsHere && onlyWithoutFolders && executor_->HoldsFolderOtherThan(held, kept);
  const bool emptied = leadsHere && !shared;
  if (emptied) EmptyFolder(held, folder, clearAttributes, kept);
  Idle();
  // What goes last keeps its folder until then; nothing is missing yet.
  if (emptied && !kept.empty() && executor_->HoldsNothingBut(held, kept)) return true;
  if (emptied && executor_->RemoveFolder(held))
    Plan(pathrules::PlanWord::Delete, folder);
  else if (shared && Planning() && executor_->HoldsFolderOtherThan(held, AppDirName()))
    Log(kFolderNotDeleted + folder + kSharingViolation + " (" + kSharedFolderWhy + ")", pathrules::PlanWord::Refuse);
  else
    Log(kFolderNotDeleted + folder + kSharingViolation);
  return false;
}

// Deletes the listed files batch by batch, as they are listed; only the names of the files that
// stay are kept, and their lines come out when the folder is done, sorted by name without regard
// to case (ties in the order listed).
void Engine::EmptyFolder(ownership::HeldFolder& held, const std::string& folder, bool clearAttributes,
                         const std::wstring& kept) {
  std::vector<std::string> stayed;
  const unsigned deletedBefore = filesDeleted_;
  unsigned listedHere = 0;
  std::vector<ownership::ListedEntry> batch;
  while (executor_->ListBatch(held, kept, batch)) {
    for (const ownership::ListedEntry& entry : batch) {
      if (!IsFileToGo(entry, kept)) continue;
      ++listedHere;
      // Each file goes by its exact name inside the held folder; the ANSI name is for the line only.
      if (executor_->DeleteEntry(held, entry, clearAttributes))
        ++filesDeleted_;
      else
        stayed.push_back(pathrules::PrintableName(toolkit::Narrowed(entry.name)));
      FileDone();
      Idle();
    }
  }
  RunLogLine(pathrules::PlanWord::Count, pathrules::PlanCountText(folder, filesDeleted_ - deletedBefore, listedHere),
             pathrules::FolderCountLine(folder, filesDeleted_ - deletedBefore, listedHere));
  if (stayed.empty()) return;
  std::stable_sort(stayed.begin(), stayed.end(), PrecedesWithoutCase);
  const std::string front = FileLineFront(folder);
  for (const std::string& name : stayed) Log(kFileNotDeleted + front + name + kSharingViolation);
}

// A file more dealt with. One the count did not see (made meanwhile, or the program file, which the
// count leaves to the end) makes the work longer, never the bar shorter.
void Engine::FileDone() {
  ++filesDone_;
  filesToGo_ = std::max(filesToGo_, filesDone_);
  Progress();
}

unsigned Engine::CountFilesToGo(ownership::DeletionRoad road) const {
  // The folders as the pass purges them, each read as its step reads it.
  struct Purged {
    std::string folder, top;
    std::wstring kept;                   // the program file, which goes last
    std::wstring onlyWithoutFoldersBut;  // the folder above: emptied only while it holds no other folder
    bool onlyWithoutFolders = false;
  };
  std::vector<Purged> folders;
  std::string value;
  const auto read = [this, &value](const char* name, bool path) {
    try {
      return ReadRecordValue(name, value) && (!path || pathrules::IsAbsolute(value));
    } catch (...) {
      return false;  // a value of a wrong type is left for its step to report
    }
  };
  if (read(kShortcuts, true)) folders.push_back({value + "\\", value + "\\", {}, {}, false});
  const std::string appDir = read(kUninstallString, false) ? pathrules::AppDirOf(value) : "";
  const std::string parentDir = appDir.empty() ? "" : pathrules::ParentDirOf(appDir);
  if (!appDir.empty() && ownership::KindOf(appDir, parentDir) == ownership::FolderKind::Owned) {
    const std::string program = pathrules::ProgramPathOf(value);
    const std::wstring programFile = toolkit::Widened(pathrules::FileNamePart(program));
    const std::wstring appName = toolkit::Widened(pathrules::FileNamePart(appDir.substr(0, appDir.size() - 1)));
    folders.push_back({appDir + "Videos\\", parentDir, {}, {}, false});
    folders.push_back({appDir + "Xtras\\", parentDir, {}, {}, false});
    folders.push_back({appDir, parentDir, programFile, {}, false});
    folders.push_back({parentDir, parentDir, {}, appName, true});
  }
  unsigned count = 0;
  std::vector<ownership::ListedEntry> batch;
  for (const Purged& purged : folders) {
    ownership::HeldFolder held(purged.folder, purged.top, road);
    if (held.Kind() != ownership::FolderKind::Owned) continue;
    if (purged.onlyWithoutFolders && held.HoldsFolderOtherThan(purged.onlyWithoutFoldersBut)) continue;
    while (held.ListBatch(batch))
      count +=
          static_cast<unsigned>(std::count_if(batch.begin(), batch.end(), [&purged](const ownership::ListedEntry& e) {
            return IsFileToGo(e, purged.kept);
          }));
  }
  return count;
}

// The folders the record names that this pass may purge: the Start-menu folder, the program folder
// and the folder above it, where the series may own them. Read ahead of the steps for the run's log;
// a value of a wrong type is left for its step to report.
std::vector<std::string> Engine::FoldersToPurge() const {
  std::vector<std::string> folders;
  const auto owned = [](const std::string& folder, const std::string& top) {
    return ownership::KindOf(folder, top) == ownership::FolderKind::Owned;
  };
  try {
    std::string value;
    if (ReadRecordValue(kShortcuts, value) && pathrules::IsAbsolute(value) && owned(value + "\\", value + "\\"))
      folders.push_back(value + "\\");
    const std::string appDir = ReadRecordValue(kUninstallString, value) ? pathrules::AppDirOf(value) : "";
    const std::string parentDir = appDir.empty() ? "" : pathrules::ParentDirOf(appDir);
    if (!appDir.empty() && owned(appDir, parentDir)) {
      folders.push_back(appDir);
      if (owned(parentDir, parentDir)) folders.push_back(parentDir);
    }
  } catch (...) {
  }
  return folders;
}

Remains Engine::LookAtWhatRemains(bool deferredGone) const {
  Remains remains;
  // What is left for the end, the program folder and the folder above where it holds only that,
  // counts as gone where it is still to be deleted.
  const bool appDirGone = deferredGone && programFileDeferred_;
  const bool parentGone = appDirGone && parentDeferred_;
  // Whatever the record names and is still there counts, the series' or not: no 0 while it is there.
  // (Only the series' own keep the record: SomethingElseRemains.)
  const Executor& look = *executor_;
  remains.iniFile = !run_.IniFile.empty() && look.NameThere(toolkit::Widened(run_.IniFile));
  remains.startMenuFolder = !startMenuFolder_.empty() && look.FolderThere(startMenuFolder_);
  remains.desktopShortcut = !desktopShortcut_.empty() && look.NameThere(toolkit::Widened(desktopShortcut_));
  // The folder above the program folder counts only where it would have been the series' to
  // remove: once it holds another program's folder, it is shared.
  remains.programFolders =
      !run_.AppDir.empty() && ((!appDirGone && look.FolderThere(run_.AppDir)) || look.FolderThere(run_.VideosDir) ||
                               look.FolderThere(run_.XtrasDir) ||
                               (!parentGone && look.FolderThere(run_.ParentDir) && !look.HoldsAFolder(run_.ParentDir)));
  remains.record = look.RecordThere(kRecordKey);
  // The folder above that stays where it is not the series' alone (another program's folder in it,
  // or the program folder gone before the run, which leaves nothing to show it the series'): the
  // record still goes, but the code is no 0 while a folder the record names is there.
  remains.sharedParentDir = !parentGone && !run_.ParentDir.empty() && look.FolderThere(run_.ParentDir) &&
                            OwnedFolderThere(run_.ParentDir, run_.ParentDir);
  return remains;
}

Outcome Engine::Finish() {
  record_.reset();
  if (outcome_.ending != Ending::HostError && runLog_.Failed()) Log(kLogNotWritten + runLog_.Path());
  // The error log's last line; a plan writes none.
  if (!Planning() && outcome_.ending != Ending::HostError && !log_.Empty()) {
    Log(kEndOfLog);
    outcome_.logFileFailed = !log_.End();
  }
  log_.Close();
  outcome_.remains = LookAtWhatRemains(false);
  outcome_.exitCode = ExitCodeOf(outcome_);
  // The first process ends with this code, before the report here is answered.
  executor_->TellFirstProcess(outcome_.exitCode);
  RunLogLine(pathrules::PlanWord::Outcome, request::OutcomeText(outcome_.exitCode),
             request::OutcomeLine(outcome_.exitCode));
  outcome_.lines = log_.Lines();
  runLog_.Close();
  const Outcome& told = outcome_;
  Tell([&told](Observer& face) { face.OnEnd(told); });
  return outcome_;
}

}  // namespace removal
