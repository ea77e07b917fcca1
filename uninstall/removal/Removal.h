// The removal of the series as an engine of its own: ini file, Start-menu folder, desktop shortcut,
// program folders and install record, in that order. It knows no window and no control: it tells
// an observer what it does, holds its own error lines, writes the log file from them, and ends with
// an outcome. No exception crosses it; a host error (a record value of a non-string type) is an
// outcome too.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "logtext/LogText.h"
#include "ownership/Ownership.h"
#include "removal/ErrorLog.h"
#include "removal/Executor.h"
#include "removal/InstallRecord.h"
#include "removal/RunLog.h"
#include "request/Request.h"
#include "toolkit/base/Handles.h"

namespace removal {

// What the run's common start and the removal pass take from the record.
struct RunState {
  std::string RecordKey;
  std::string IniFile;  // the "IniFile" value as read at the run's start; empty when missing
  std::string IniDir;
  std::string AppDir;
  std::string VideosDir;
  std::string XtrasDir;
  std::string ParentDir;
};

enum class Ending {
  Completed,  // every step ran; something may still remain (Outcome::remains)
  Aborted,    // stopped before the program folders (no usable "UninstallString", or a program folder
              // the series cannot own); the record stays
  HostError,  // a host error ended the run (Outcome::hostError holds its message)
};

// What of the series is still on the machine when the run ends, judged by looking, not by lines.
struct Remains {
  bool iniFile = false;
  bool startMenuFolder = false;
  bool desktopShortcut = false;
  bool programFolders = false;  // anything of the program folders the record names
  bool record = false;          // the install record's key
  // The folder above the program folder, still there where it is not the series' alone (another
  // program's folder in it, or the program folder gone before the run): it keeps neither the record
  // nor the program file, but a folder the record names is still there.
  bool sharedParentDir = false;
  bool Any() const { return iniFile || startMenuFolder || desktopShortcut || programFolders || record; }
};

struct Outcome {
  Ending ending = Ending::Completed;
  bool noRecord = false;  // there was no install record at all
  bool refused = false;   // aborted because the record names a folder the series cannot own
  std::string hostError;  // the host error's message, e.g. "Invalid data type for 'IniFile'"
  Remains remains;
  // What stays, each with its kind and its reason, in the order the run met them: where a retry can
  // finish one, the record and the program file stay for that run; what no retry can remove keeps
  // neither.
  std::vector<logtext::Leftover> leftovers;
  std::vector<std::string> lines;            // every line logged, in order, as the log file holds them
  bool logFileFailed = false;                // the log file could not be written whole: it does not hold `lines`
  bool copyNotStarted = false;               // the first phase could not make or start the copy
  bool handedOver = false;                   // the first phase handed over: exitCode is the copy's
  int exitCode = request::exitcode::kFatal;  // how the process ends, judged by what remains
};

// The exit code of a run that ended so, judged by what remains, never by how many lines it logged.
int ExitCodeOf(const Outcome& outcome);

// A face of the run: what it is told, on the run's own thread, as it happens, and what it is asked.
// A face shows and answers; it starts no phase, waits on nothing of the run's, writes no log and
// judges no exit code. Whatever a face throws stays inside the engine: it ends the run as a host
// error would, with its outcome, and the face is still told the end.
class Observer {
 public:
  virtual ~Observer() = default;
  // The first phase's question and confirmation: true where the user wants the removal. A face
  // that nobody watches asks nothing and goes on.
  virtual bool AskToRemove() { return true; }
  // "/?": the usage text. A face that nobody may be watching shows nothing.
  virtual void OnUsage(const std::string& /*text*/) {}
  // The copy has started and runs the removal now: this process only awaits its outcome.
  virtual void OnHandedOver() {}
  // The copy's removal is about to start: a window shows itself.
  virtual void OnRemovalStarts() {}
  virtual void OnStatus(const std::string& text) = 0;  // a status text, without the "..." a window adds
  virtual void OnLine(const std::string& line) = 0;    // an error line, as logged
  // Files dealt with (deleted, or tried and left with their line) against the files to go, which the
  // pass counts before its first deletion; neither ever falls.
  virtual void OnProgress(unsigned done, unsigned toGo) = 0;
  virtual void OnIdle() {}  // called often during long steps: a window lets itself answer here
  // Waits until `object` is signalled, at most timeoutMs (the run waits so for the process that
  // started it): a window answers its messages meanwhile.
  virtual void WaitFor(HANDLE object, unsigned long timeoutMs) { WaitForSingleObject(object, timeoutMs); }
  virtual void OnEnd(const Outcome& outcome) = 0;
};

// What a run does with what the walk decides: remove it, or only plan (predict each deletion, change
// nothing but the run's log, and tell the plan as its lines).
enum class Deeds { Done, Planned };

// Why something of the series stays, with whether a second run can finish it.
struct Why;

// One phase of the run, from its common start to its end, for any face: the window or a run
// without one. It owns the run state, the install record (opened once, at the common start, and
// released at the end of a phase) and the error log. No exception leaves it. Its phases are started
// in one place, removal::Run (Run.h).
class Engine {
 public:
  // `runLogPath` names the log of the whole run that "/LOG=path" asks for, absolute (as the request
  // holds it); empty: none.
  explicit Engine(Observer& observer, const std::string& runLogPath = std::string(), Deeds deeds = Deeds::Done);

  // The common start of both phases: the record opened, "IniFile" read (its line where it names no
  // file), the ini file made archive-only, IniDir set, the working folder drive C. False where a
  // host error ended it; Finish then tells how.
  bool CommonStart();
  // The first phase: the private copy made and started with "go" and the switches that carry the
  // request's face and log on; `outcome` is where this process hears the copy's exit code
  // (WaitForOutcome). False, with its line, where it could not be started; the record is released
  // either way.
  bool StartCopy(const request::Request& request, toolkit::UniqueHandle& outcome);
  // The removal pass, after the common start: ini file, Start-menu folder, desktop shortcut, program
  // folders, record, each step told to the observer. Ends early where it aborts or a host error
  // ends it. With Deeds::Planned it is the same walk with nothing done: each line is the plan's
  // (logtext::PlanLine), told to the observer and the run's log.
  void RemoveSeries(ownership::DeletionRoad road);
  // The files the removal pass will try in the folders it purges, counted through each folder held
  // as the pass holds it, before anything goes: the measure of its progress. Needs the common start
  // and the system's folders (after ownership::ForgetSystemFolders).
  unsigned CountFilesToGo(ownership::DeletionRoad road) const;
  // Ends the run: "end of file" after the last line (unless a host error ended it), what remains
  // looked at, the exit code told to the first process that handed over to this copy, the record
  // and the log files released, and the observer told (OnEnd).
  Outcome Finish();
  // Asks the face `question` (AskToRemove, say); false where the face threw, which is then the
  // run's host error (Finish tells how).
  bool Ask(const std::function<bool(Observer&)>& question, bool& answer);

  const RunState& State() const { return run_; }

 private:
  // With onlyWithoutFolders, a folder that still holds a folder (other than `kept`) keeps its files.
  // `kept` names an entry that goes last, after the record (the program file; the program folder
  // holding only it): a folder that then holds nothing else is left for FinishProgramFolders, and
  // the result is true.
  bool PurgeFolder(const std::string& folder, bool clearAttributes, bool onlyWithoutFolders = false,
                   const std::wstring& kept = std::wstring());
  // True where a file that stays could be removed by a second run.
  bool EmptyFolder(ownership::HeldFolder& held, const std::string& folder, bool clearAttributes,
                   const std::wstring& kept);
  logtext::Leftover WhyFolderStays(const ownership::HeldFolder& held, const std::string& folder,
                                   const std::wstring& kept, bool filesRetry, bool emptied, bool onlyWithoutFolders);
  void RemoveRecordFile(const std::string& path, ownership::RecordFile kind, const char* value, const char* failure);
  bool ProgramFolderRefused();
  void Stays(logtext::Leftover leftover, const std::string& line);
  // The same, where a plan's line takes `word` (a refusal, say) rather than the line's own.
  void Stays(logtext::Leftover leftover, const std::string& line, logtext::PlanWord word);
  void KeepRecordForASecondRun();
  void FileDone();
  void FinishSeries();
  void FinishProgramFolders();
  void DeleteProgramFileAlone();
  void KeepProgramFile(const Why& why);
  bool OwnedFolderThere(const std::string& folder, const std::string& top) const;
  std::wstring AppDirName() const;
  std::string TopFolderOf(const std::string& folder) const;
  bool RemoveProgramFolders();
  void Abort(const std::string& reason);
  // The line, as the removal logs it; in a plan with its word first (`word` where the walk knows
  // better than the line's own words).
  void Log(const std::string& line, logtext::PlanWord word);
  // A line only a plan has (what would go, how many files of a folder): nothing in a removal.
  void Plan(logtext::PlanWord word, const std::string& text);
  // A line of the run's log only.
  void RunLogLine(logtext::PlanWord word, const std::string& text, const std::string& removalLine);
  bool Planning() const { return executor_->Plans(); }
  void DeleteInstallRecord();
  bool ReadRecordValue(const std::string& name, std::string& value, bool* notExact = nullptr) const;
  bool ReadRecordPath(const std::string& name, std::string& value);
  bool RefuseFoldersNotNamedExactly();
  void Status(const std::string& text);
  void Idle();
  void Progress();
  void WaitFor(HANDLE object, unsigned long timeoutMs);
  void Log(const std::string& line);
  void HostError(const std::string& message);
  // Tells the face, through `call`; what the face throws is kept, once, and ends the pass where one
  // runs (a host error), so that it never crosses into the engine's callers.
  template <typename Call>
  void Tell(Call call);
  // With `deferredGone`, the program file and the folders left for the end count as gone.
  Remains LookAtWhatRemains(bool deferredGone) const;
  std::vector<std::string> FoldersToPurge() const;

  Observer& observer_;
  std::unique_ptr<Executor> executor_;
  std::string faceError_;  // what the face threw first; empty while it never did
  bool inPass_ = false;    // the common start or the removal pass runs: a face's failure ends it
  RunState run_;
  ownership::DeletionRoad road_ = ownership::DeletionRoad::ListingMarksLinks;
  std::unique_ptr<InstallRecord> record_;
  ErrorLog log_;
  Outcome outcome_;
  std::string startMenuFolder_;  // as the record names them, for what remains
  std::string desktopShortcut_;
  RunLog runLog_;
  std::string planReason_;  // why the plan's next line stays, where a read told it
  bool appDirThere_ = false;
  std::wstring programFile_;          // the file the record's "UninstallString" names, in AppDir
  bool programFileDeferred_ = false;  // the program file is in AppDir, left for the end
  bool appDirDeferred_ = false;       // AppDir holds only the program file, left for the end
  bool parentDeferred_ = false;       // ParentDir holds only AppDir, left for the end
  // Values whose files or folders a run that kept the record had removed, and those gone now.
  std::set<std::string> removedBefore_;
  std::set<std::string> removedNow_;
  int toldExitCode_ = -1;   // the code told to the first process before the program file went
  bool finishing_ = false;  // the purges after the record show no status of their own
  unsigned filesToGo_ = 0;  // counted before the pass's first deletion, for the progress
  unsigned filesDone_ = 0;  // deleted, or tried and left
  unsigned filesDeleted_ = 0;
};

}  // namespace removal
