#include "handover/FirstProcess.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ownership/FileRules.h"

namespace handover {

const char kFirstProcessVariable[] = "TAVELIN_UNINSTALL_FIRST_PROCESS";
const char kOutcomeVariable[] = "TAVELIN_UNINSTALL_OUTCOME";
// Only shown in the run's log: how the deployment tool or the user started the first process.
const char kStartedAsVariable[] = "TAVELIN_UNINSTALL_STARTED_AS";

namespace {

// Only what waiting and checking need: no right to read, write or end the first process.
const DWORD kFirstProcessRights = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;
const DWORD kImagePathLength = 32768;

// The list of handles the child inherits: just these, whatever else may be inheritable here.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                  handles.size() * sizeof(HANDLE), nullptr, nullptr))
      list_ = list;
    else
      DeleteProcThreadAttributeList(list);
  }
  ~InheritOnly() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST List() const { return list_; }

 private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Where this process runs in a job (a deployment tool's, which may end every process in it once the
// tool closes it), the copy is started outside the job, so that closing the job cannot end the
// removal halfway. A job that forbids it refuses the start: the copy then starts inside.
bool InAJob() {
  BOOL inJob = FALSE;
  return IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) && inJob;
}

bool Start(const std::string& program, const std::string& commandLine, std::vector<HANDLE> inherited) {
  std::vector<char> mutableCommandLine(commandLine.begin(), commandLine.end());
  mutableCommandLine.push_back('\0');
  STARTUPINFOEXA startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_SHOWNORMAL;
  std::unique_ptr<InheritOnly> only;
  DWORD flags = InAJob() ? CREATE_BREAKAWAY_FROM_JOB : 0;
  if (!inherited.empty()) {
    // Where the host cannot restrict the list, the child inherits every inheritable handle; this
    // program makes no other.
    only = std::make_unique<InheritOnly>(inherited);
    if (only->List()) {
      startup.lpAttributeList = only->List();
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
  }
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(program.c_str(), mutableCommandLine.data(), nullptr, nullptr, !inherited.empty(), flags, nullptr,
                      nullptr, &startup.StartupInfo, &process) &&
      (!(flags & CREATE_BREAKAWAY_FROM_JOB) ||
       !CreateProcessA(program.c_str(), mutableCommandLine.data(), nullptr, nullptr, !inherited.empty(),
                       flags & ~CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup.StartupInfo, &process)))
    return false;
  toolkit::UniqueHandle thread(process.hThread), started(process.hProcess);
  return true;
}

std::string ValueOf(HANDLE handle) { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }

// The handle a variable names, where it is an open handle of this process; the variable is taken out
// of the process either way. Anything else (no variable, a value that names no handle) gives null.
// The handle is not owned yet: only a handle of the kind expected is taken (and closed later).
HANDLE HandleNamedBy(const char* variable) {
  char value[32];
  DWORD length = GetEnvironmentVariableA(variable, value, sizeof value);
  SetEnvironmentVariableA(variable, nullptr);
  if (length == 0 || length >= sizeof value) return nullptr;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(value, &end, 10);
  if (*end != '\0' || number == 0) return nullptr;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) ? handle : nullptr;
}

toolkit::UniqueHandle Taking(HANDLE handle) {
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  return toolkit::UniqueHandle(handle);
}

// A handle of a process other than this one, or null.
toolkit::UniqueHandle OtherProcess(HANDLE handle) {
  const DWORD id = handle ? GetProcessId(handle) : 0;
  if (id == 0 || id == GetCurrentProcessId()) return toolkit::UniqueHandle();
  return Taking(handle);
}

// A pipe's end, or null.
toolkit::UniqueHandle Pipe(HANDLE handle) {
  if (!handle || GetFileType(handle) != FILE_TYPE_PIPE) return toolkit::UniqueHandle();
  return Taking(handle);
}

// What the copy took over from the first process, for the process's whole life.
struct HandOver {
  toolkit::UniqueHandle firstProcess;
  toolkit::UniqueHandle outcome;
};
HandOver& Taken() {
  static HandOver handOver;
  return handOver;
}

bool FirstProcessRuns() {
  return Taken().firstProcess && WaitForSingleObject(Taken().firstProcess.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

bool StartProgramHandingOverThisProcess(const std::string& program, const std::string& commandLine,
                                        toolkit::UniqueHandle& outcome) {
  outcome.reset();
  // Whatever this process's environment brought along names no handle of this start: the copy
  // inherits only the values set below, or none where a handle could not be made.
  SetEnvironmentVariableA(kFirstProcessVariable, nullptr);
  SetEnvironmentVariableA(kOutcomeVariable, nullptr);
  SetEnvironmentVariableA(kStartedAsVariable, GetCommandLineA());
  HANDLE self = nullptr, reading = nullptr, writing = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, kFirstProcessRights, TRUE,
                       0))
    return Start(program, commandLine, {});  // the copy then waits for nothing and tells nobody
  toolkit::UniqueHandle heldSelf(self);
  SECURITY_ATTRIBUTES notInherited = {sizeof notInherited, nullptr, FALSE};
  toolkit::UniqueHandle heldReading, heldWriting;
  if (CreatePipe(&reading, &writing, &notInherited, sizeof(int))) {
    heldReading.reset(reading);
    heldWriting.reset(writing);
    SetHandleInformation(writing, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  std::vector<HANDLE> inherited = {self};
  SetEnvironmentVariableA(kFirstProcessVariable, ValueOf(self).c_str());
  if (heldWriting) {
    inherited.push_back(writing);
    SetEnvironmentVariableA(kOutcomeVariable, ValueOf(writing).c_str());
  }
  const bool started = Start(program, commandLine, inherited);
  SetEnvironmentVariableA(kFirstProcessVariable, nullptr);
  SetEnvironmentVariableA(kOutcomeVariable, nullptr);
  SetEnvironmentVariableA(kStartedAsVariable, nullptr);
  // From here on the copy holds the only write end: its end, however it comes, ends the wait.
  heldWriting.reset();
  if (started) outcome = std::move(heldReading);
  return started;
}

bool WaitForOutcome(const toolkit::UniqueHandle& outcome, int& code) {
  if (!outcome) return false;
  int told = 0;
  DWORD read = 0;
  if (!ReadFile(outcome.get(), &told, sizeof told, &read, nullptr) || read != sizeof told) return false;
  code = told;
  return true;
}

std::string FirstProcessCommandLine() {
  std::string value(32768, '\0');
  const DWORD length = GetEnvironmentVariableA(kStartedAsVariable, &value[0], static_cast<DWORD>(value.size()));
  value.resize(length < value.size() ? length : 0);
  return value;
}

void TakeHandOver() {
  toolkit::UniqueHandle firstProcess = OtherProcess(HandleNamedBy(kFirstProcessVariable));
  toolkit::UniqueHandle outcome = Pipe(HandleNamedBy(kOutcomeVariable));
  if (firstProcess) Taken().firstProcess = std::move(firstProcess);
  if (outcome) Taken().outcome = std::move(outcome);
}

bool FirstProcessRunsFrom(const std::wstring& path) {
  if (!FirstProcessRuns()) return false;
  std::vector<wchar_t> image(kImagePathLength);
  DWORD length = kImagePathLength;
  if (!QueryFullProcessImageNameW(Taken().firstProcess.get(), 0, image.data(), &length)) return false;
  return ownership::IsSameFile(std::wstring(image.data(), length), path);
}

bool AnotherProcessRunsFrom(const std::wstring& path) {
  const DWORD first = Taken().firstProcess ? GetProcessId(Taken().firstProcess.get()) : 0;
  const toolkit::UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!toolkit::IsValid(snapshot)) return false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  std::vector<wchar_t> image(kImagePathLength);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    const DWORD id = entry.th32ProcessID;
    if (id == 0 || id == first || id == GetCurrentProcessId()) continue;
    const toolkit::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!process) continue;
    DWORD length = kImagePathLength;
    if (!QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) continue;
    if (ownership::IsSameFile(std::wstring(image.data(), length), path)) return true;
  }
  return false;
}

void TellFirstProcess(int code) {
  toolkit::UniqueHandle outcome = std::move(Taken().outcome);
  if (!outcome) return;
  DWORD written = 0;
  WriteFile(outcome.get(), &code, sizeof code, &written, nullptr);  // a first process that is gone hears nothing
}

void WaitForFirstProcessToEnd(unsigned long timeoutMs, const Wait& wait) {
  if (!Taken().firstProcess) return;
  wait(Taken().firstProcess.get(), timeoutMs);
  Taken().firstProcess.reset();
}

void WaitForFirstProcess(unsigned long timeoutMs, const Wait& wait) {
  TakeHandOver();
  WaitForFirstProcessToEnd(timeoutMs, wait);
}

}  // namespace handover
