// bench.exe: one measured step of the benchmark that scripts/bench.sh runs round after round.
//
//   bench.exe stage       stages the series below C:\bench-tavelin\ (record, ini file, shortcuts and
//                         program folders) and prints the folders that bench.sh fills with its files,
//                         then the ini file, the desktop shortcut and the folder above the program
//                         folder
//   bench.exe pass        starts Uninstall.exe with "go" on the staged tree; prints "pass SECONDS MIB":
//                         the time from the start until its report dialog appears (then answered at
//                         once), and the peak working set of the process
//   bench.exe answer      starts Uninstall.exe with "go" on the staged tree and probes its window from
//                         here with WM_NULL until the report; prints "answer WORST_MS PROBES": the
//                         longest the window took to answer one probe
//   bench.exe errors      starts Uninstall.exe with "go" on the staged tree (whose undeletable files
//                         make its error list), answers its report with Yes and probes its window from
//                         here with WM_NULL until the list is shown and painted; prints "errors
//                         WORST_MS PROBES LINES": the longest the window took to answer one probe
//                         while the list filled and showed, and the lines it shows
//   bench.exe silent      starts Uninstall.exe with "go /S" on the staged tree: no window and no dialog;
//                         prints "silent SECONDS CODE MIB": from its start until its process has
//                         ended, its exit code, and its peak working set, read while it runs
//   bench.exe nsis        deletes the same things with nsis-rmdir.exe, NSIS's "RMDir /r" built by
//                         bench.sh; prints "nsis SECONDS", from its start until its process has ended
//   bench.exe baseline    deletes the same things with baseline.exe; prints "baseline SECONDS"
//   bench.exe baseline peak
//                         the same, watched from here until it ends; prints "baseline peak MIB": the
//                         peak working set of baseline.exe, whose listing is the system's alone
//   bench.exe start P     the start of program P ("pass": Uninstall.exe with "go"; "silent": with
//                         "go /S", no window; "baseline":
//                         baseline.exe on the same tree; "window": windowed.exe, the baseline after
//                         showing a window): from its start until its first deletion, the ini file,
//                         is seen from here; prints "start P SECONDS". With P
//                         "engine", the removal's own start inside this process, without a window:
//                         from the call of the common start until the ini file is gone
//   bench.exe road R      the removal pass inside this process, its window made with the deletion
//                         road R ("listing": the listing marks links; "handle": every file checked
//                         through a handle); prints "road R SECONDS": from the window's creation
//                         until its report dialog is up
//   bench.exe engine R    the same removal inside this process without a window (nothing shown):
//                         prints "engine R SECONDS", from the common start until the removal's end;
//                         against "road R", the window's share
//   bench.exe count R     the pass's count of the files to go, before its first deletion, alone,
//                         on road R, inside this process; deletes nothing; prints "count R SECONDS
//                         FILES"
//   bench.exe loop L      deletes the same things inside this process with loop L: "bare" (find,
//                         DeleteFileW, RemoveDirectoryW) or "checked", the cheapest link-safe loop
//                         (each file opened with FILE_FLAG_OPEN_REPARSE_POINT, its native name
//                         checked, deleted through that handle); prints "loop L SECONDS"
//   bench.exe clean       removes what is left
//
// Files are created by bench.sh from the Linux side: under Wine, creating thousands of files in one
// folder through the Windows calls takes quadratic time, which would make staging, not the uninstall,
// the bench's cost.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "faces/uTavelinUninstall.h"
#include "ownership/Ownership.h"
#include "removal/Removal.h"
#include "removal/Run.h"
#include "request/Request.h"
#include "series.h"
#include "toolkit/base/Files.h"
#include "toolkit/base/Handles.h"
#include "toolkit/window/Application.h"

namespace {

const char kBenchRoot[] = "C:\\bench-tavelin\\";
const int kProbesOnceShown = 10;  // once the error list shows: its first paint lies among them

struct Timer {
  LARGE_INTEGER start;
  Timer() { QueryPerformanceCounter(&start); }
  double Seconds() const {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
  }
};

struct PassResult {
  double seconds = -1;
  double peakWorkingSetMiB = 0;
};

// Uninstall.exe "go" on the staged tree: from the start until its report dialog is up. With
// logIsFolder a folder holds the log file's name, so that no write of the log can succeed.
PassResult TimeRemovalPass(bool logIsFolder = false) {
  PassResult result;
  series::RemoveTree("C:\\_pr_errLog.txt");
  if (logIsFolder) CreateDirectoryA("C:\\_pr_errLog.txt", nullptr);
  Timer timer;
  driver::Process pass(driver::UninstallExe(), "go");
  HWND report = nullptr;
  while (!report && !pass.WaitForExit(0)) {
    report = driver::WaitForDialog("Information", pass.Id(), 0);
    if (!report) Sleep(1);
  }
  if (!report) return result;
  result.seconds = timer.Seconds();
  const toolkit::UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pass.Id()));
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (process && GetProcessMemoryInfo(process.get(), &counters, sizeof counters))
    result.peakWorkingSetMiB = counters.PeakWorkingSetSize / (1024.0 * 1024.0);
  if (!driver::ClickButton(report, "OK")) driver::ClickButton(report, "&No");
  pass.WaitForExit();
  return result;
}

// A program of the benchmark's, beside Uninstall.exe.
std::string BesideUninstall(const std::string& name) {
  const std::string exe = driver::UninstallExe();
  return exe.substr(0, exe.find_last_of('\\') + 1) + name;
}

// The highest peak working set of a running process, read until it ends: the last reading before
// it ends holds its highest mark.
double PeakWhileRunning(driver::Process& process) {
  const toolkit::UniqueHandle watched(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process.Id()));
  SIZE_T peak = 0;
  do {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (watched && GetProcessMemoryInfo(watched.get(), &counters, sizeof counters))
      peak = std::max(peak, counters.PeakWorkingSetSize);
  } while (!process.WaitForExit(1));
  return peak / (1024.0 * 1024.0);
}

// Uninstall.exe "go /S" on the staged tree, as a silent run's copy: no window and no dialog, from
// its start until its process has ended. Returns the seconds, the exit code in `exitCode` and the
// peak working set in `peakMiB`.
double TimeSilentPass(DWORD& exitCode, double& peakMiB) {
  series::RemoveTree("C:\\_pr_errLog.txt");
  Timer timer;
  driver::Process pass(driver::UninstallExe(), "go /S");
  peakMiB = PeakWhileRunning(pass);
  const double seconds = timer.Seconds();
  exitCode = pass.ExitCode();
  return seconds;
}

// NSIS's "RMDir /r" (nsis-rmdir.exe, which bench.sh builds with makensis for the staged tree): the
// ini file, the Start-menu folder, the shortcut, the program folders and the record, from its start
// until its process has ended.
double TimeNsis(const series::Layout& layout) {
  Timer timer;
  driver::Process nsis(BesideUninstall("nsis-rmdir.exe"), "");
  if (!nsis.Started() || !nsis.WaitForExit(600000)) return -1;
  const double seconds = timer.Seconds();
  if (GetFileAttributesA(layout.parentDir.c_str()) != INVALID_FILE_ATTRIBUTES)
    std::printf("warning: NSIS left %s behind\n", layout.parentDir.c_str());
  return seconds;
}

// The longest wait for one answer of the window while the pass works, as the system's hung-window
// check sees it.
void ProbeAnswers() {
  series::RemoveTree("C:\\_pr_errLog.txt");
  driver::Process pass(driver::UninstallExe(), "go");
  HWND window = driver::WaitForMainWindow(pass.Id());
  double worst = 0;
  int probes = 0;
  HWND report = nullptr;
  while (window && !report && !pass.WaitForExit(0)) {
    Timer timer;
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer);
    worst = std::max(worst, timer.Seconds() * 1000);
    ++probes;
    report = driver::WaitForDialog("Information", pass.Id(), 0);
    Sleep(1);
  }
  std::printf("answer %.0f %d\n", worst, probes);
  if (report && !driver::ClickButton(report, "OK")) driver::ClickButton(report, "&No");
  pass.WaitForExit();
}

// The longest wait for one answer of the window from the report's Yes until the error list is shown,
// filled and painted: a few probes beyond the moment it shows, since each waits for the paint before.
void ProbeErrorList() {
  series::RemoveTree("C:\\_pr_errLog.txt");
  driver::Process pass(driver::UninstallExe(), "go");
  HWND report = driver::WaitForDialog("Information", pass.Id(), 60 * 60 * 1000);
  HWND window = report ? driver::WaitForMainWindow(pass.Id()) : nullptr;
  HWND list = window ? driver::ErrorListOf(window) : nullptr;
  if (!list || !driver::ClickButton(report, "&Yes")) {
    std::printf("errors -1 0 0\n");
    return;
  }
  double worst = 0;
  int probes = 0;
  for (int shown = 0; shown < kProbesOnceShown && !pass.WaitForExit(0); Sleep(1)) {
    Timer timer;
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer);
    worst = std::max(worst, timer.Seconds() * 1000);
    ++probes;
    if (IsWindowVisible(list)) ++shown;
  }
  DWORD_PTR lines = 0;
  SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, 60000, &lines);
  std::printf("errors %.0f %d %d\n", worst, probes, static_cast<int>(lines));
  driver::ClickButton(window, "&Close");
  pass.WaitForExit();
}

std::string BaselineArguments(const series::Layout& layout) {
  std::string arguments =
      "\"" + layout.iniFile + "\" \"" + layout.startMenuFolder + "\\\\\" \"" + layout.desktopShortcut + "\"";
  for (const std::string* folder : {&layout.videosDir, &layout.xtrasDir, &layout.appDir, &layout.parentDir})
    arguments += " \"" + *folder + "\\\"";
  return arguments;
}

std::string BaselineExe() { return BesideUninstall("baseline.exe"); }

double TimeBaseline(const series::Layout& layout) {
  Timer timer;
  driver::Process baseline(BaselineExe(), BaselineArguments(layout));
  baseline.WaitForExit(600000);
  double seconds = timer.Seconds();
  if (GetFileAttributesA(layout.appDir.c_str()) != INVALID_FILE_ATTRIBUTES)
    std::printf("warning: the baseline left %s behind\n", layout.appDir.c_str());
  return seconds;
}

// The peak working set of baseline.exe on the staged tree, read while it runs: the last reading
// before it ends holds its highest mark.
double BaselinePeakMiB(const series::Layout& layout) {
  driver::Process baseline(BaselineExe(), BaselineArguments(layout));
  return PeakWhileRunning(baseline);
}

// From the start of a program until the staged ini file, which all delete first, is gone; the
// program then runs to its end (the pass's report answered). `exe` with `arguments` is
// Uninstall.exe ("go" with `pass`, "go /S" without a report), the baseline or the windowed baseline.
double TimeUntilFirstDeletion(bool pass, const std::string& exe, const std::string& arguments,
                              const series::Layout& layout) {
  series::RemoveTree("C:\\_pr_errLog.txt");
  const std::string ini = layout.iniFile;
  Timer timer;
  driver::Process program(exe, arguments);
  double seconds = -1;
  while (GetFileAttributesA(ini.c_str()) != INVALID_FILE_ATTRIBUTES && !program.WaitForExit(0)) {
  }
  if (GetFileAttributesA(ini.c_str()) == INVALID_FILE_ATTRIBUTES) seconds = timer.Seconds();
  if (pass) {
    HWND report = driver::WaitForDialog("Information", program.Id(), 600000);
    if (report && !driver::ClickButton(report, "OK")) driver::ClickButton(report, "&No");
  }
  program.WaitForExit(600000);
  return seconds;
}

// Sees the ini file go from a thread of its own, as closely as it can.
struct IniWatch {
  std::string ini;
  Timer timer;
  double seconds = -1;
};

DWORD WINAPI WatchIniFile(void* parameter) {
  IniWatch& watch = *static_cast<IniWatch*>(parameter);
  const DWORD deadline = GetTickCount() + 600000;
  while (GetFileAttributesA(watch.ini.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (static_cast<int>(deadline - GetTickCount()) < 0) return 0;
  }
  watch.seconds = watch.timer.Seconds();
  return 0;
}

// A face that shows nothing.
struct Unseen : removal::Observer {
  void OnStatus(const std::string&) override {}
  void OnLine(const std::string&) override {}
  void OnProgress(unsigned, unsigned) override {}
  void OnEnd(const removal::Outcome&) override {}
};

double TimeEngineStart(const series::Layout& layout) {
  series::RemoveTree("C:\\_pr_errLog.txt");
  IniWatch watch;
  watch.ini = layout.iniFile;
  Unseen unseen;
  toolkit::UniqueHandle watcher(CreateThread(nullptr, 0, WatchIniFile, &watch, 0, nullptr));
  watch.timer = Timer();
  removal::Run(request::RequestFor({"go", "/S"}), ownership::RoadThisSystemNeeds(), unseen);
  WaitForSingleObject(watcher.get(), INFINITE);
  return watch.seconds;
}

// The count of the files to go that the pass makes before its first deletion, alone: the record
// opened as the pass opens it, then every folder held and listed; nothing is deleted.
double TimeCount(ownership::DeletionRoad road, unsigned& files) {
  Unseen unseen;
  removal::Engine engine(unseen);
  files = 0;
  if (!engine.CommonStart()) return -1;
  ownership::ForgetSystemFolders();
  Timer timer;
  files = engine.CountFilesToGo(road);
  return timer.Seconds();
}

// ---- Inside this process: the pass on a chosen road, and the loops it is measured against.

struct Answerer {
  double seconds = -1;
  Timer timer;
};

// Acts as the user: answers the report the moment it is up, and notes when that was.
DWORD WINAPI AnswerReport(void* parameter) {
  Answerer& answerer = *static_cast<Answerer*>(parameter);
  HWND report = driver::WaitForDialog("Information", GetCurrentProcessId(), 600000);
  if (!report) return 0;
  answerer.seconds = answerer.timer.Seconds();
  if (!driver::ClickButton(report, "OK")) driver::ClickButton(report, "&No");
  return 0;
}

double TimeRoad(ownership::DeletionRoad road) {
  series::RemoveTree("C:\\_pr_errLog.txt");
  toolkit::Application().Title = "Uninstall";
  Answerer answerer;
  const request::Request request = request::RequestFor({"go"});
  TfrmUnTavelin form(request);
  toolkit::UniqueHandle user(CreateThread(nullptr, 0, AnswerReport, &answerer, 0, nullptr));
  removal::Run(request, road, form);
  form.ShowUntilClosed();
  WaitForSingleObject(user.get(), INFINITE);
  return answerer.seconds;
}

double TimeEngine(ownership::DeletionRoad road) {
  series::RemoveTree("C:\\_pr_errLog.txt");
  Unseen unseen;
  Timer timer;
  removal::Run(request::RequestFor({"go", "/S"}), road, unseen);
  return timer.Seconds();
}

// The plan of the same tree on that road, without a window: it deletes nothing.
double TimePlan(ownership::DeletionRoad road) {
  Unseen unseen;
  Timer timer;
  const removal::Outcome plan = removal::Run(request::RequestFor({"/PLAN", "/S"}), road, unseen);
  const double seconds = timer.Seconds();
  if (plan.exitCode != 0) std::printf("warning: the plan predicted exit code %d\n", plan.exitCode);
  return seconds;
}

// The cheapest deletion of one file that never follows a link Wine does not show: opened as itself,
// its native name where the folder's listing found it, deleted through that handle.
void DeleteChecked(const std::wstring& path, const std::wstring& expectedName) {
  toolkit::UniqueFile file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file || ownership::ObjectNameOf(file.get()) != expectedName) return;
  if (ownership::DeleteOnClose(file.get())) return;
  if (ownership::SetAttributesOf(file.get(), FILE_ATTRIBUTE_NORMAL)) ownership::DeleteOnClose(file.get());
}

void DeleteBare(const std::wstring& path) {
  if (DeleteFileW(path.c_str())) return;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

// A folder's plain files, then the folder; `checked` picks the link-safe loop.
void EmptyAndRemove(const std::wstring& folder, bool checked) {
  std::wstring folderName;
  if (checked) {
    toolkit::UniqueFile held(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (held) folderName = ownership::ObjectNameOf(held.get());
  }
  WIN32_FIND_DATAW found;
  {
    const toolkit::UniqueFind search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (search) {
      do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
          continue;
        const std::wstring path = folder + L"\\" + found.cFileName;
        if (checked)
          DeleteChecked(path, folderName + L"\\" + found.cFileName);
        else
          DeleteBare(path);
      } while (FindNextFileW(search.get(), &found));
    }
  }  // the search is closed before its folder goes
  RemoveDirectoryW(folder.c_str());
}

std::wstring Trimmed(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

double TimeLoop(const series::Layout& layout, bool checked) {
  Timer timer;
  for (const std::string* file : {&layout.iniFile, &layout.desktopShortcut}) {
    const std::wstring path = toolkit::Widened(*file);
    const std::wstring parent = path.substr(0, path.find_last_of(L'\\'));
    if (!checked) {
      DeleteBare(path);
      continue;
    }
    toolkit::UniqueFile folder(CreateFileW(parent.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    DeleteChecked(path, (folder ? ownership::ObjectNameOf(folder.get()) : std::wstring()) + path.substr(parent.size()));
  }
  for (const std::string* folder :
       {&layout.startMenuFolder, &layout.videosDir, &layout.xtrasDir, &layout.appDir, &layout.parentDir})
    EmptyAndRemove(Trimmed(toolkit::Widened(*folder)), checked);
  return timer.Seconds();
}

series::Options BenchOptions() {
  series::Options options;
  options.installRoot = std::string(kBenchRoot) + "Series\\";
  options.iniFolder = std::string(kBenchRoot) + "Windows\\";
  options.startMenuParent = std::string(kBenchRoot) + "Programs\\";
  options.desktopFolder = std::string(kBenchRoot) + "Desktop\\";
  return options;
}

void Clean() {
  series::RemoveTree(kBenchRoot);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, series::kRecordKey);
  series::RemoveTree("C:\\_pr_errLog.txt");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string step = argc > 1 ? argv[1] : "";
  if (step == "stage") {
    Clean();
    series::Layout layout = series::Stage(BenchOptions());
    std::printf("%s\n%s\n%s\n%s\n%s\n%s\n%s\n", layout.appDir.c_str(), layout.videosDir.c_str(),
                layout.xtrasDir.c_str(), layout.startMenuFolder.c_str(), layout.iniFile.c_str(),
                layout.desktopShortcut.c_str(), layout.parentDir.c_str());
  } else if (step == "pass") {
    PassResult result = TimeRemovalPass(argc > 2 && std::string(argv[2]) == "unwritable-log");
    std::printf("pass %.4f %.2f\n", result.seconds, result.peakWorkingSetMiB);
  } else if (step == "silent") {
    DWORD exitCode = 0;
    double peakMiB = 0;
    const double seconds = TimeSilentPass(exitCode, peakMiB);
    std::printf("silent %.4f %lu %.2f\n", seconds, static_cast<unsigned long>(exitCode), peakMiB);
  } else if (step == "nsis") {
    std::printf("nsis %.4f\n", TimeNsis(series::Plan(BenchOptions())));
  } else if (step == "answer") {
    ProbeAnswers();
  } else if (step == "errors") {
    ProbeErrorList();
  } else if (step == "baseline" && argc > 2 && std::string(argv[2]) == "peak") {
    std::printf("baseline peak %.2f\n", BaselinePeakMiB(series::Plan(BenchOptions())));
  } else if (step == "baseline") {
    std::printf("baseline %.4f\n", TimeBaseline(series::Plan(BenchOptions())));
  } else if (step == "start" && argc > 2 &&
             (std::string(argv[2]) == "pass" || std::string(argv[2]) == "silent" ||
              std::string(argv[2]) == "baseline" || std::string(argv[2]) == "window" ||
              std::string(argv[2]) == "engine")) {
    const series::Layout layout = series::Plan(BenchOptions());
    const std::string program = argv[2];
    double seconds = 0;
    if (program == "engine")
      seconds = TimeEngineStart(layout);
    else if (program == "pass")
      seconds = TimeUntilFirstDeletion(true, driver::UninstallExe(), "go", layout);
    else if (program == "silent")
      seconds = TimeUntilFirstDeletion(false, driver::UninstallExe(), "go /S", layout);
    else
      seconds = TimeUntilFirstDeletion(false, BesideUninstall(program == "window" ? "windowed.exe" : "baseline.exe"),
                                       BaselineArguments(layout), layout);
    std::printf("start %s %.4f\n", argv[2], seconds);
  } else if (step == "road" && argc > 2 && (std::string(argv[2]) == "listing" || std::string(argv[2]) == "handle")) {
    const bool listing = std::string(argv[2]) == "listing";
    const double seconds =
        TimeRoad(listing ? ownership::DeletionRoad::ListingMarksLinks : ownership::DeletionRoad::CheckedThroughHandle);
    std::printf("road %s %.4f\n", argv[2], seconds);
  } else if (step == "engine" && argc > 2 && (std::string(argv[2]) == "listing" || std::string(argv[2]) == "handle")) {
    const bool listing = std::string(argv[2]) == "listing";
    const double seconds = TimeEngine(listing ? ownership::DeletionRoad::ListingMarksLinks
                                              : ownership::DeletionRoad::CheckedThroughHandle);
    std::printf("engine %s %.4f\n", argv[2], seconds);
  } else if (step == "plan" && argc > 2 && (std::string(argv[2]) == "listing" || std::string(argv[2]) == "handle")) {
    const bool listing = std::string(argv[2]) == "listing";
    const double seconds =
        TimePlan(listing ? ownership::DeletionRoad::ListingMarksLinks : ownership::DeletionRoad::CheckedThroughHandle);
    std::printf("plan %s %.4f\n", argv[2], seconds);
  } else if (step == "count" && argc > 2 && (std::string(argv[2]) == "listing" || std::string(argv[2]) == "handle")) {
    unsigned files = 0;
    const double seconds = TimeCount(std::string(argv[2]) == "listing" ? ownership::DeletionRoad::ListingMarksLinks
                                                                       : ownership::DeletionRoad::CheckedThroughHandle,
                                     files);
    std::printf("count %s %.4f %u\n", argv[2], seconds, files);
  } else if (step == "loop" && argc > 2 && (std::string(argv[2]) == "bare" || std::string(argv[2]) == "checked")) {
    std::printf("loop %s %.4f\n", argv[2], TimeLoop(series::Plan(BenchOptions()), std::string(argv[2]) == "checked"));
  } else if (step == "clean") {
    Clean();
  } else {
    std::fprintf(stderr,
                 "usage: bench.exe stage|pass [unwritable-log]|silent|nsis|answer|errors|baseline [peak]|"
                 "start pass|silent|baseline|window|engine|road listing|road handle|engine listing|engine handle|"
                 "plan listing|plan handle|count listing|count handle|loop bare|loop checked|clean\n");
    return 2;
  }
  return 0;
}
