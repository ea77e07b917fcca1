#include "FirstProcess.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Handles.h"

const char kFirstProcessVariable[] = "TAVELIN_UNINSTALL_FIRST_PROCESS";

namespace {

// Only what waiting and checking need: no right to read, write or end the first process.
const DWORD kFirstProcessRights = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;

// The list of handles the child inherits: just this one, whatever else may be inheritable here.
class InheritOnly {
 public:
  explicit InheritOnly(HANDLE& handle) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle, sizeof handle, nullptr, nullptr))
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

bool Start(const std::string& program, const std::string& commandLine, HANDLE inherited) {
  std::vector<char> mutableCommandLine(commandLine.begin(), commandLine.end());
  mutableCommandLine.push_back('\0');
  STARTUPINFOEXA startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_SHOWNORMAL;
  std::unique_ptr<InheritOnly> only;
  DWORD flags = 0;
  if (inherited) {
    // Where the host cannot restrict the list, the child inherits every inheritable handle; this
    // program makes no other.
    only = std::make_unique<InheritOnly>(inherited);
    if (only->List()) {
      startup.lpAttributeList = only->List();
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
  }
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(program.c_str(), mutableCommandLine.data(), nullptr, nullptr, inherited != nullptr, flags,
                      nullptr, nullptr, &startup.StartupInfo, &process))
    return false;
  toolkit::UniqueHandle thread(process.hThread), started(process.hProcess);
  return true;
}

// The first process's handle named by the variable, where it is one: a handle of a process other
// than this one. Anything else (no variable, a value that names no such handle) gives null.
toolkit::UniqueHandle HandedOverProcess() {
  char value[32];
  DWORD length = GetEnvironmentVariableA(kFirstProcessVariable, value, sizeof value);
  SetEnvironmentVariableA(kFirstProcessVariable, nullptr);
  if (length == 0 || length >= sizeof value) return toolkit::UniqueHandle();
  char* end = nullptr;
  const unsigned long long number = std::strtoull(value, &end, 10);
  if (*end != '\0' || number == 0) return toolkit::UniqueHandle();
  HANDLE process = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
  DWORD flags = 0;
  if (!GetHandleInformation(process, &flags)) return toolkit::UniqueHandle();
  const DWORD id = GetProcessId(process);
  if (id == 0 || id == GetCurrentProcessId()) return toolkit::UniqueHandle();
  SetHandleInformation(process, HANDLE_FLAG_INHERIT, 0);
  return toolkit::UniqueHandle(process);
}

}  // namespace

bool StartProgramHandingOverThisProcess(const std::string& program, const std::string& commandLine) {
  HANDLE self = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, kFirstProcessRights, TRUE,
                       0))
    return Start(program, commandLine, nullptr);  // the copy then waits for nothing
  toolkit::UniqueHandle held(self);
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(self));
  SetEnvironmentVariableA(kFirstProcessVariable, value.c_str());
  const bool started = Start(program, commandLine, self);
  SetEnvironmentVariableA(kFirstProcessVariable, nullptr);
  return started;
}

void WaitForFirstProcess(unsigned long timeoutMs, const std::function<void()>& pump) {
  const toolkit::UniqueHandle first = HandedOverProcess();
  if (!first) return;
  const DWORD deadline = GetTickCount() + timeoutMs;
  HANDLE waitable = first.get();
  while (true) {
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<int>(deadline - now) > 0 ? deadline - now : 0;
    const DWORD woken = MsgWaitForMultipleObjects(1, &waitable, FALSE, left, QS_ALLINPUT);
    if (woken != WAIT_OBJECT_0 + 1) return;  // ended, timed out, or the wait itself failed
    pump();
  }
}
