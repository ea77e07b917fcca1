// bench.exe: one measured step of the benchmark that scripts/bench.sh runs round after round.
//
//   bench.exe stage       stages the series below C:\bench-tavelin\ (record, ini file, shortcuts and
//                         program folders) and prints the folders that bench.sh fills with its files
//   bench.exe pass        starts Uninstall.exe with "go" on the staged tree; prints "pass SECONDS MIB":
//                         the time from the start until its report dialog appears (then answered at
//                         once), and the peak working set of the process
//   bench.exe answer      starts Uninstall.exe with "go" on the staged tree and probes its window from
//                         here with WM_NULL until the report; prints "answer WORST_MS PROBES": the
//                         longest the window took to answer one probe
//   bench.exe baseline    deletes the same things with baseline.exe; prints "baseline SECONDS"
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

#include "driver.h"
#include "series.h"

namespace {

const char kBenchRoot[] = "C:\\bench-tavelin\\";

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

// Uninstall.exe "go" on the staged tree: from the start until its report dialog is up.
PassResult TimeRemovalPass() {
  PassResult result;
  series::RemoveTree("C:\\_pr_errLog.txt");
  Timer timer;
  driver::Process pass(driver::UninstallExe(), "go");
  HWND report = nullptr;
  while (!report && !pass.WaitForExit(0)) {
    report = driver::WaitForDialog("Information", pass.Id(), 0);
    if (!report) Sleep(1);
  }
  if (!report) return result;
  result.seconds = timer.Seconds();
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pass.Id());
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (process && GetProcessMemoryInfo(process, &counters, sizeof counters))
    result.peakWorkingSetMiB = counters.PeakWorkingSetSize / (1024.0 * 1024.0);
  if (process) CloseHandle(process);
  if (!driver::ClickButton(report, "OK")) driver::ClickButton(report, "&No");
  pass.WaitForExit();
  return result;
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

double TimeBaseline(const series::Layout& layout) {
  std::string arguments =
      "\"" + layout.iniFile + "\" \"" + layout.startMenuFolder + "\\\\\" \"" + layout.desktopShortcut + "\"";
  for (const std::string* folder : {&layout.videosDir, &layout.xtrasDir, &layout.appDir, &layout.parentDir})
    arguments += " \"" + *folder + "\\\"";
  std::string exe = driver::UninstallExe();
  exe = exe.substr(0, exe.find_last_of('\\') + 1) + "baseline.exe";
  Timer timer;
  driver::Process baseline(exe, arguments);
  baseline.WaitForExit(600000);
  double seconds = timer.Seconds();
  if (GetFileAttributesA(layout.appDir.c_str()) != INVALID_FILE_ATTRIBUTES)
    std::printf("warning: the baseline left %s behind\n", layout.appDir.c_str());
  return seconds;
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
    std::printf("%s\n%s\n%s\n%s\n", layout.appDir.c_str(), layout.videosDir.c_str(), layout.xtrasDir.c_str(),
                layout.startMenuFolder.c_str());
  } else if (step == "pass") {
    PassResult result = TimeRemovalPass();
    std::printf("pass %.4f %.2f\n", result.seconds, result.peakWorkingSetMiB);
  } else if (step == "answer") {
    ProbeAnswers();
  } else if (step == "baseline") {
    std::printf("baseline %.4f\n", TimeBaseline(series::Plan(BenchOptions())));
  } else if (step == "clean") {
    Clean();
  } else {
    std::fprintf(stderr, "usage: bench.exe stage|pass|answer|baseline|clean\n");
    return 2;
  }
  return 0;
}
