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
#include "logtext/LogText.h"
#include "pathrules/pathrules.h"
#include "request/Request.h"
#include "toolkit/base/Errors.h"
#include "toolkit/base/Files.h"

namespace removal {

struct Why {
  logtext::LeftoverKind kind;
  const char* text;
};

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
const char kKeepingRecordStep[] = "Keeping the install record: ";
const char kLogSecondRun[] = "; a second run can finish";
const char kLogAfterFirstProcess[] = "After the first process ended: ";
const char kLogFileDeleted[] = "  deleted: ";
const char kLogFileNotFound[] = "  not found: ";
const char kLogRemovedBefore[] = "  removed by an earlier run: ";

// ---- Why things stay, each with whether a second run can finish it.
using logtext::Leftover;
using logtext::LeftoverKind;
const LeftoverKind kRetry = LeftoverKind::RetryCanFinish;
const LeftoverKind kForGood = LeftoverKind::NoRetryCan;
const Why kWhyProtected = {kForGood, "a system or user folder, which is never purged"};
const Why kWhyLinked = {kForGood, "a link, which the rules never follow"};
const Why kWhyUnavailable = {kRetry, "could not be held open: in use by another process"};
const Why kWhyMoved = {kRetry, "its path led elsewhere while it was purged"};
const Why kWhyForeignFolder = {kForGood, "a folder the series did not make, which a purge never enters"};
const Why kWhyHiddenFile = {kForGood, "a hidden or system file, which a purge never lists"};
const Why kWhyBusyFolder = {kRetry, "in use by another process (held open, or its working folder)"};
const Why kWhyParentUnproven = {
    kForGood, "not purged: without the program folder nothing shows that the folder above is the series'"};
const Why kWhyProgramFileKept = {kRetry, "kept with the install record, so that a second run can start"};
const Why kWhyProgramFileRuns = {kRetry, "another process runs from it"};
const Why kWhyProgramFileHeld = {kRetry, "held by another process that does not share its deletion"};
const Why kWhyHoldsProgramFile = {kRetry, "holds the program file, kept with the install record"};
Leftover Staying(const std::string& path, const Why& why) { return {why.kind, path, why.text}; }
const std::size_t kNamesInAReason = 5;

// ---- Lines only a plan has.
const char kRecordName[] = "registry entries HKEY_LOCAL_MACHINE\\";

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
  return PurgeDeletes(entry.attributes) && !(!kept.empty() && ownership::SamePathText(entry.name, kept));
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
logtext::PlanWord PlanWordOf(const std::string& line) {
  using logtext::PlanWord;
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

bool SameTextWithoutCase(const std::string& a, const std::string& b) {
  return !PrecedesWithoutCase(a, b) && !PrecedesWithoutCase(b, a);
}

std::unique_ptr<Executor> ExecutorFor(Deeds deeds) {
  return deeds == Deeds::Planned ? MakePlanningExecutor() : MakeDeletingExecutor();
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

void Engine::Log(const std::string& line, logtext::PlanWord word) {
  std::string logged = line;
  if (Planning()) {
    logged = logtext::PlanLine(word, planReason_.empty() ? line : line + " (" + planReason_ + ")");
    planReason_.clear();
  }
  log_.Add(logged);
  runLog_.Line(logged);
  Tell([&logged](Observer& face) { face.OnLine(logged); });
}

void Engine::Plan(logtext::PlanWord word, const std::string& text) {
  if (!Planning()) return;
  const std::string line = logtext::PlanLine(word, text);
  log_.Add(line);
  runLog_.Line(line);
  Tell([&line](Observer& face) { face.OnLine(line); });
}

void Engine::RunLogLine(logtext::PlanWord word, const std::string& text, const std::string& removalLine) {
  if (Planning())
    Plan(word, text);
  else
    runLog_.Line(removalLine);
}

void Engine::Status(const std::string& text) {
  RunLogLine(logtext::PlanWord::Step, text, kLogStatusPrefix + text);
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
  RunLogLine(logtext::PlanWord::Error, message, kLogHostError + message);
}

int ExitCodeOf(const Outcome& outcome) {
  request::RunEnd end;
  end.copyFailed = outcome.copyNotStarted;
  end.hostError = outcome.ending == Ending::HostError;
  end.noRecord = outcome.noRecord;
  end.refused = outcome.refused;
  end.aborted = outcome.ending == Ending::Aborted;
  // What a second run can finish keeps the code at 32; what no run can remove does not. Something
  // that stays without a reason told for it counts as what a retry may finish.
  const bool unexplained = outcome.leftovers.empty() && (outcome.remains.Any() || outcome.remains.sharedParentDir);
  end.remains = outcome.remains.record || logtext::RetryCanFinishAny(outcome.leftovers) || unexplained;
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
    if (Planning()) Plan(logtext::PlanWord::Plan, logtext::PlanHeadingText());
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
  if (handover::StartCopyOfThisProgram(request, attempted, outcome)) return true;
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
    removedBefore_.clear();
    removedNow_.clear();
    if (record_)
      for (const std::string& value : record_->ReadRemoved()) removedBefore_.insert(value);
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

    // The whole record is judged before anything it names is touched: one that names a program
    // folder the series cannot own is trusted for nothing.
    if (ProgramFolderRefused()) return;

    Status(kStatusIniFile);
    RemoveRecordFile(run_.IniFile, ownership::RecordFile::IniFile, kIniFile, kIniFileNotDeleted);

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
      const bool there = executor_->FolderThere(startMenuFolder_);
      PurgeFolder(startMenuFolder_ + "\\", false);
      if (!executor_->FolderThere(startMenuFolder_) && (there || removedBefore_.count(kShortcuts)))
        removedNow_.insert(kShortcuts);
    }

    Status(kStatusDesktop);
    if (!ReadRecordPath(kDesktopShortcuts, desktopShortcut_)) {
      desktopShortcut_.clear();
      Log(kNoDesktopShortcut);
    } else {
      RemoveRecordFile(desktopShortcut_, ownership::RecordFile::DesktopShortcut, kDesktopShortcuts, kDesktopNotDeleted);
    }

    if (!RemoveProgramFolders()) return;

    Status(kStatusRegistry);
    // While something stays that a second run can finish, the record stays, and with it the program
    // file. What no run can remove keeps neither.
    if (logtext::RetryCanFinishAny(outcome_.leftovers))
      KeepRecordForASecondRun();
    else
      FinishSeries();
    record_.reset();

    Status(kStatusComplete);
    outcome_.ending = Ending::Completed;
  } catch (const std::exception& error) {
    HostError(error.what());
  } catch (...) {
    HostError(kUnknownError);
  }
}

// A program folder the series cannot own (a system or user folder, a link) refuses the whole run
// before its first step. A value that names no folder is left for its own step.
bool Engine::ProgramFolderRefused() {
  std::string uninstallString;
  if (!ReadRecordValue(kUninstallString, uninstallString)) return false;
  const std::string appDir = pathrules::AppDirOf(uninstallString);
  if (appDir.empty()) return false;
  const ownership::FolderKind kind = ownership::KindOf(appDir, pathrules::ParentDirOf(appDir));
  if (kind != ownership::FolderKind::Protected && kind != ownership::FolderKind::Link) return false;
  outcome_.refused = true;
  Abort((kind == ownership::FolderKind::Protected ? kProtectedFolder : kLinkedFolder) + appDir + kUntouched);
  return true;
}

// The ini file or the desktop shortcut. Where a run that kept the record had removed it already,
// its absence is no failure. What stays is named with why.
void Engine::RemoveRecordFile(const std::string& path, ownership::RecordFile kind, const char* value,
                              const char* failure) {
  if (path.empty()) {
    Log(failure, logtext::PlanWord::Missing);
    return;
  }
  FileFate fate = executor_->DeleteRecordFile(path, kind);
  if (fate == FileFate::Stays && !executor_->NameThere(toolkit::Widened(path))) fate = FileFate::Missing;
  if (fate == FileFate::Deleted) {
    removedNow_.insert(value);
    RunLogLine(logtext::PlanWord::Delete, path, kLogFileDeleted + path);
    return;
  }
  if (fate == FileFate::Missing) {
    if (removedBefore_.count(value)) {
      removedNow_.insert(value);
      if (!Planning()) runLog_.Line(kLogRemovedBefore + path);
      return;
    }
    Log(failure, logtext::PlanWord::Missing);
    if (!Planning()) runLog_.Line(kLogFileNotFound + path);
    return;
  }
  Leftover why = ownership::WhyRecordFileStays(path, kind);
  why.path = path;
  // A plan names the file and why; a file that is not the series' own is a refusal.
  Stays(why, failure, fate == FileFate::NotTheSeries ? logtext::PlanWord::Refuse : logtext::PlanWord::Stay);
}

// The line as the error log holds it (none where empty), then, in the run's log, what stays and why.
// A plan gives the line what stays, its kind and its reason; what has no line of its own is a `keep`
// line of the plan.
void Engine::Stays(Leftover leftover, const std::string& line) { Stays(std::move(leftover), line, PlanWordOf(line)); }

void Engine::Stays(Leftover leftover, const std::string& line, logtext::PlanWord word) {
  if (!Planning()) {
    if (!line.empty()) Log(line);
    runLog_.Line(logtext::LeftoverLine(leftover));
  } else if (line.empty()) {
    Plan(logtext::PlanWord::Keep, leftover.path + " (" + logtext::LeftoverPlanText(leftover) + ")");
  } else {
    // The path too, where the line does not name it ("Could not find or delete ini file").
    const std::string why = (line.find(leftover.path) == std::string::npos ? leftover.path + ": " : std::string()) +
                            logtext::LeftoverPlanText(leftover);
    planReason_ = planReason_.empty() ? why : planReason_ + "; " + why;
    Log(line, word);
  }
  outcome_.leftovers.push_back(std::move(leftover));
}

// The record stays for a second run, and so does the program file it names, together with what the
// run has removed, so that the second run reports nothing for it.
void Engine::KeepRecordForASecondRun() {
  const auto first = std::find_if(outcome_.leftovers.begin(), outcome_.leftovers.end(), [](const Leftover& leftover) {
    return leftover.kind == LeftoverKind::RetryCanFinish;
  });
  const std::string why = first == outcome_.leftovers.end() ? std::string() : first->path + ": " + first->reason;
  const std::string step = kKeepingRecordStep + why + kLogSecondRun;
  RunLogLine(logtext::PlanWord::Step, step, kLogStatusPrefix + step);
  if (programFileDeferred_)
    Stays(Staying(FileLineFront(run_.AppDir) + toolkit::Narrowed(programFile_), kWhyProgramFileKept), "");
  if (record_) executor_->WriteRemoved(*record_, std::vector<std::string>(removedNow_.begin(), removedNow_.end()));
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
  // An earlier step may have taken it (a Start-menu value naming the same folder): asked of the
  // executor, which knows what a plan has predicted gone.
  appDirThere_ = programFolder != ownership::FolderKind::Missing && executor_->FolderThere(run_.AppDir);
  if (!appDirThere_) {
    Log(kNoProgramFolder + run_.AppDir);
    if (ownership::KindOf(run_.ParentDir, run_.ParentDir) == ownership::FolderKind::Owned)
      Stays(Staying(run_.ParentDir, kWhyParentUnproven), "");
  }

  // The program file the record names is what a second run starts: it goes last, after the record,
  // and only where nothing else of its folders stays.
  const std::string programFile = pathrules::ProgramPathOf(uninstallString);
  programFile_ = toolkit::Widened(pathrules::FileNamePart(programFile));
  Status(kStatusProgramFiles);
  for (const std::string* folder : {&run_.VideosDir, &run_.XtrasDir}) PurgeFolder(*folder, true);
  appDirDeferred_ = PurgeFolder(run_.AppDir, true, false, programFile_);
  programFileDeferred_ = !programFile_.empty() && executor_->NameThere(toolkit::Widened(run_.AppDir) + programFile_);
  // The folder above may be shared with other programs: it is emptied only when it goes, and never
  // where the program folder was not there to show that it is the series'.
  if (appDirThere_)
    parentDeferred_ = PurgeFolder(run_.ParentDir, true, true, appDirDeferred_ ? AppDirName() : std::wstring());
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
  if (programFileDeferred_ && handover::AnotherProcessRunsFrom(programPath)) {
    KeepProgramFile(kWhyProgramFileRuns);
    return;
  }
  if (programFileDeferred_ && executor_->FirstProcessRunsFrom(programPath)) {
    // Known before the code is told: a process that holds the program file without sharing its
    // deletion (anyone who may read it can) keeps it once the first process has ended, so the
    // record stays with it. The first process's own hold shares deletion by now: this sees others.
    if (ownership::HeldWithoutDeleteSharing(programPath)) {
      RunLogLine(logtext::PlanWord::Step, kHeldByAnotherStep, kLogStatusPrefix + std::string(kHeldByAnotherStep));
      KeepProgramFile(kWhyProgramFileHeld);
      return;
    }
    DeleteInstallRecord();
    if (executor_->RecordThere(run_.RecordKey)) return;  // the record stays, and so does the file
    // The code the run ends with, judged as Finish judges it, but with what goes once the first
    // process has ended (the program file and the folders that hold it) counted as gone.
    Outcome told = outcome_;
    told.ending = Ending::Completed;
    told.remains = LookAtWhatRemains(true);
    toldExitCode_ = ExitCodeOf(told);
    // A tool that reads the run's log the moment the first process ends finds the outcome there;
    // what follows is added after it. A plan's outcome is its last line.
    if (!Planning()) runLog_.Line(request::OutcomeLine(toldExitCode_));
    executor_->TellFirstProcess(toldExitCode_);
    executor_->WaitForFirstProcessToEnd(kFirstProcessPatienceMs,
                                        [this](HANDLE object, unsigned long timeoutMs) { WaitFor(object, timeoutMs); });
    FinishProgramFolders();
    // Something else still holds the program file (or runs from it): the record comes back as it
    // was, so that a second run can finish. Where the file went, a record would name nothing to run.
    if (executor_->NameThere(programPath)) {
      RunLogLine(logtext::PlanWord::Step, kRecordBackStep, kLogStatusPrefix + std::string(kRecordBackStep));
      if (!executor_->WriteRecordBack(*record_))
        Log(kRecordNotBack);
      else
        executor_->WriteRemoved(*record_, std::vector<std::string>(removedNow_.begin(), removedNow_.end()));
    }
    return;
  }
  FinishProgramFolders();
  if (logtext::RetryCanFinishAny(outcome_.leftovers))
    KeepRecordForASecondRun();
  else
    DeleteInstallRecord();
}

// The program file and the folders left for the end stay, and so does the record: their lines, as
// where a file in them is in use.
void Engine::KeepProgramFile(const Why& why) {
  const std::string file = FileLineFront(run_.AppDir) + logtext::PrintableName(toolkit::Narrowed(programFile_));
  Stays(Staying(file, why), kFileNotDeleted + file + kSharingViolation);
  if (appDirDeferred_)
    Stays(Staying(run_.AppDir, kWhyHoldsProgramFile), kFolderNotDeleted + run_.AppDir + kSharingViolation);
  if (parentDeferred_)
    Stays(Staying(run_.ParentDir, kWhyHoldsProgramFile), kFolderNotDeleted + run_.ParentDir + kSharingViolation);
  const std::string step = kKeepingRecordStep + file + ": " + why.text + kLogSecondRun;
  RunLogLine(logtext::PlanWord::Step, step, kLogStatusPrefix + step);
  if (record_) executor_->WriteRemoved(*record_, std::vector<std::string>(removedNow_.begin(), removedNow_.end()));
}

// The program file and the folders left for the end: the program folder, then the folder above.
// Where the program folder stays anyway (it holds what no run removes), only the file goes.
void Engine::FinishProgramFolders() {
  if (!programFileDeferred_) return;
  RunLogLine(logtext::PlanWord::Step, kFinishingStep, kLogStatusPrefix + std::string(kFinishingStep));
  finishing_ = true;
  if (appDirDeferred_) {
    PurgeFolder(run_.AppDir, true);
    if (parentDeferred_) PurgeFolder(run_.ParentDir, true, true);
  } else {
    DeleteProgramFileAlone();
  }
  finishing_ = false;
}

void Engine::DeleteProgramFileAlone() {
  ownership::HeldFolder held(run_.AppDir, run_.ParentDir, road_);
  if (held.Kind() != ownership::FolderKind::Owned) return;
  const ownership::ListedEntry entry{programFile_, GetFileAttributesW(held.PathOf(programFile_).c_str())};
  const bool deleted = executor_->DeleteEntry(held, entry, true);
  FileDone();
  if (deleted) {
    ++filesDeleted_;
    return;
  }
  const std::string file = FileLineFront(run_.AppDir) + logtext::PrintableName(toolkit::Narrowed(programFile_));
  Leftover why = held.WhyEntryStays(programFile_, entry.attributes, true);
  why.path = file;
  Stays(why, kFileNotDeleted + file + kSharingViolation);
}

// A folder the series may purge, there after the deeds so far.
bool Engine::OwnedFolderThere(const std::string& folder, const std::string& top) const {
  const ownership::HeldFolder held(folder, top, ownership::DeletionRoad::ListingMarksLinks);
  return held.Kind() == ownership::FolderKind::Owned && !executor_->FolderGone(held);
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
    Plan(logtext::PlanWord::Delete, kRecordName + run_.RecordKey);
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
      Stays(Staying(folder, kWhyProtected), kProtectedFolder + folder + kUntouched);
      return false;
    case ownership::FolderKind::Link:
      Stays(Staying(folder, kWhyLinked), kLinkedFolder + folder + kUntouched);
      return false;
    case ownership::FolderKind::Unavailable:
      Stays(Staying(folder, kWhyUnavailable), kFolderNotDeleted + folder + kSharingViolation);
      return false;
    case ownership::FolderKind::Missing:
      Idle();
      return false;
    case ownership::FolderKind::Owned:
      break;
  }
  // A folder an earlier step of a plan would have taken is gone for the steps after it, as it is
  // for the removal's.
  if (executor_->FolderGone(held)) {
    Idle();
    return false;
  }
  if (!finishing_) Status(kStatusFolder + folder);
  // The path might have been made to lead elsewhere meanwhile: its files are deleted by their paths.
  const bool leadsHere = held.PathLeadsHere();
  const bool shared = leadsHere && onlyWithoutFolders && executor_->HoldsFolderOtherThan(held, kept);
  const bool emptied = leadsHere && !shared;
  const bool filesRetry = emptied && EmptyFolder(held, folder, clearAttributes, kept);
  Idle();
  // What goes last keeps its folder until then; nothing is missing yet.
  if (emptied && !kept.empty() && executor_->HoldsNothingBut(held, kept)) return true;
  // A folder's read-only attribute (which Windows also sets to mark a folder customised) would keep
  // it: it is cleared on every folder of the series as it goes.
  if (emptied && executor_->RemoveFolder(held, true)) {
    Plan(logtext::PlanWord::Delete, folder);
    return false;
  }
  Leftover why = leadsHere ? WhyFolderStays(held, folder, kept, filesRetry, emptied, onlyWithoutFolders)
                           : Staying(folder, kWhyMoved);
  // Another program's folder in the folder above: a plan names it a refusal.
  const bool othersFolder = shared && executor_->HoldsFolderOtherThan(held, AppDirName());
  Stays(why, kFolderNotDeleted + folder + kSharingViolation,
        othersFolder ? logtext::PlanWord::Refuse : logtext::PlanWord::Stay);
  return false;
}

// What a folder that stays still holds, and whether a second run can finish it: it can where a file
// in it is in use, or a folder of the series in it stays for such a file, or nothing in it explains
// why it stays. Hidden and system files, folders the series did not make and another program's
// folders keep it for good.
Leftover Engine::WhyFolderStays(const ownership::HeldFolder& held, const std::string& folder, const std::wstring& kept,
                                bool filesRetry, bool emptied, bool onlyWithoutFolders) {
  std::vector<std::string> parts;
  bool retry = filesRetry;
  bool othersFolder = false;
  unsigned files = 0;
  for (const ownership::ListedEntry& entry : executor_->EntriesNow(held)) {
    if (!kept.empty() && ownership::SamePathText(entry.name, kept)) continue;
    const std::string name = logtext::PrintableName(toolkit::Narrowed(entry.name));
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      const std::string path = folder + name + "\\";
      const auto stays =
          std::find_if(outcome_.leftovers.begin(), outcome_.leftovers.end(),
                       [&](const Leftover& leftover) { return SameTextWithoutCase(leftover.path, path); });
      if (stays != outcome_.leftovers.end()) {
        retry = retry || stays->kind == LeftoverKind::RetryCanFinish;
        parts.push_back(name + " (which stays)");
      } else if (onlyWithoutFolders) {
        othersFolder = true;
        parts.push_back("another program's folder " + name);
      } else {
        // A folder the game or the user made (Saves): a purge never descends, so it stays for good.
        Stays(Staying(path, kWhyForeignFolder), "");
        parts.push_back("a folder the series did not make, " + name);
      }
    } else if (entry.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
      Stays(Staying(FileLineFront(folder) + name, kWhyHiddenFile), "");
      parts.push_back("a hidden or system file, never listed, " + name);
    } else {
      ++files;
    }
  }
  if (files)
    parts.insert(parts.begin(), std::to_string(files) +
                                    (emptied ? " files named above" : " files, not purged while it holds a folder"));
  if (parts.empty()) return Staying(folder, kWhyBusyFolder);
  std::string reason = othersFolder ? "shared with another program: it holds " : "not empty: it holds ";
  for (std::size_t i = 0; i < parts.size() && i < kNamesInAReason; ++i) reason += (i ? ", " : "") + parts[i];
  if (parts.size() > kNamesInAReason) reason += " and " + std::to_string(parts.size() - kNamesInAReason) + " more";
  return {retry ? LeftoverKind::RetryCanFinish : LeftoverKind::NoRetryCan, folder, reason};
}

// Deletes the listed files batch by batch, as they are listed; only the names of the files that
// stay are kept, and their lines come out when the folder is done, sorted by name without regard
// to case (ties in the order listed).
bool Engine::EmptyFolder(ownership::HeldFolder& held, const std::string& folder, bool clearAttributes,
                         const std::wstring& kept) {
  std::vector<std::pair<std::string, Leftover>> stayed;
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
        stayed.emplace_back(logtext::PrintableName(toolkit::Narrowed(entry.name)),
                            held.WhyEntryStays(entry.name, entry.attributes, clearAttributes));
      FileDone();
      Idle();
    }
  }
  RunLogLine(logtext::PlanWord::Count, logtext::PlanCountText(folder, filesDeleted_ - deletedBefore, listedHere),
             logtext::FolderCountLine(folder, filesDeleted_ - deletedBefore, listedHere));
  if (stayed.empty()) return false;
  std::stable_sort(stayed.begin(), stayed.end(),
                   [](const auto& a, const auto& b) { return PrecedesWithoutCase(a.first, b.first); });
  const std::string front = FileLineFront(folder);
  bool retry = false;
  for (auto& [name, why] : stayed) {
    retry = retry || why.kind == LeftoverKind::RetryCanFinish;
    why.path = front + name;
    Stays(std::move(why), kFileNotDeleted + front + name + kSharingViolation);
  }
  return retry;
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
  const bool appDirGone = deferredGone && appDirDeferred_;
  const bool parentGone = appDirGone && parentDeferred_;
  // Whatever the record names and is still there counts, the series' or not: no 0 while it is there.
  // (Whether the record stays is judged apart, by the kinds of the leftovers.)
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
  // The log holds the outcome before the first process hears it: a tool may read the log the moment
  // that process ends. A plan's outcome is its last line.
  if (Planning())
    Plan(logtext::PlanWord::Outcome, request::OutcomeText(outcome_.exitCode));
  else if (toldExitCode_ < 0)
    runLog_.Line(request::OutcomeLine(outcome_.exitCode));
  else if (toldExitCode_ != outcome_.exitCode)
    runLog_.Line(kLogAfterFirstProcess + request::OutcomeLine(outcome_.exitCode));
  outcome_.lines = log_.Lines();
  runLog_.Close();
  // The first process ends with this code, before the report here is answered.
  executor_->TellFirstProcess(outcome_.exitCode);
  const Outcome& told = outcome_;
  Tell([&told](Observer& face) { face.OnEnd(told); });
  return outcome_;
}

}  // namespace removal
