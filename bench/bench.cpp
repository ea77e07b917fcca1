// bench.exe: the removal pass of Uninstall.exe against the bare file calls, side by side, on the same
// staged tree in the same Wine prefix; then the cost of each logged line at two log lengths, and the
// peak working set of the pass with and without a large series.
//
//   bench.exe [--files N] [--rounds R] [--lines SMALL,LARGE]
//
// Each round stages the series anew, starts Uninstall.exe with "go" and times it from the start until
// its report dialog appears (answered at once); then stages the identical tree and times baseline.exe
// deleting it. Medians over the rounds; the last line is the ratio of the two.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

series::Layout StageTree(int files, int readOnlyStartMenuFiles) {
  series::RemoveTree(kBenchRoot);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, series::kRecordKey);
  series::Options options;
  options.installRoot = std::string(kBenchRoot) + "Series\\";
  options.iniFolder = std::string(kBenchRoot) + "Windows\\";
  options.startMenuParent = std::string(kBenchRoot) + "Programs\\";
  options.desktopFolder = std::string(kBenchRoot) + "Desktop\\";
  options.extraFiles = files;
  series::Layout layout = series::Stage(options);
  // Files the purge of the Start-menu folder cannot delete (it leaves attributes as they are): one
  // logged line each.
  for (int i = 0; i < readOnlyStartMenuFiles; ++i) {
    std::string path = layout.startMenuFolder + "\\locked" + std::to_string(i) + ".lnk";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, nullptr);
    CloseHandle(file);
  }
  return layout;
}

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

double TimeBaseline(const series::Layout& layout) {
  std::string arguments = "\"" + layout.iniFile + "\" \"" + layout.startMenuFolder + "\\\\\" \"" +
                          layout.desktopShortcut + "\"";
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

}  // namespace

int main(int argc, char** argv) {
  int files = 20000;
  int rounds = 5;
  int smallLog = 1000;
  int largeLog = 8000;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--files") files = std::stoi(argv[i + 1]);
    else if (option == "--rounds") rounds = std::max(1, std::stoi(argv[i + 1]));
    else if (option == "--lines") std::sscanf(argv[i + 1], "%d,%d", &smallLog, &largeLog);
  }
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  std::printf("bench: %d files, %d rounds, log lengths %d and %d, %lu processors\n", files, rounds, smallLog,
              largeLog, system.dwNumberOfProcessors);

  // Logging: the pass with no failures, then with n undeletable files.
  auto passWithFailures = [&](int lines) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
      StageTree(0, lines);
      times.push_back(TimeRemovalPass().seconds);
    }
    return Median(times);
  };
  const double noFailures = passWithFailures(0);
  const double small = passWithFailures(smallLog);
  const double large = passWithFailures(largeLog);
  const double perLineSmall = (small - noFailures) / smallLog * 1e6;
  const double perLineLarge = (large - noFailures) / largeLog * 1e6;
  std::printf("logging: %.3f s with no failure, %.3f s with %d lines, %.3f s with %d lines\n", noFailures, small,
              smallLog, large, largeLog);
  std::printf("logging: %.1f us per line at %d, %.1f us per line at %d, ratio %.2f\n", perLineSmall, smallLog,
              perLineLarge, largeLog, perLineLarge / perLineSmall);

  // Memory: peak working set of the pass with the large series and with none.
  StageTree(0, 0);
  PassResult empty = TimeRemovalPass();
  StageTree(files, 0);
  PassResult full = TimeRemovalPass();
  std::printf("memory: peak working set %.1f MiB at %d files, %.1f MiB at 0, difference %.2f MiB\n",
              full.peakWorkingSetMiB, files, empty.peakWorkingSetMiB, full.peakWorkingSetMiB - empty.peakWorkingSetMiB);

  // Removal pass against the bare calls, alternating, on identical trees.
  std::vector<double> uninstall, baseline;
  for (int r = 0; r < rounds; ++r) {
    StageTree(files, 0);
    uninstall.push_back(TimeRemovalPass().seconds);
    baseline.push_back(TimeBaseline(StageTree(files, 0)));
  }
  series::RemoveTree(kBenchRoot);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, series::kRecordKey);
  series::RemoveTree("C:\\_pr_errLog.txt");
  const double a = Median(uninstall);
  const double b = Median(baseline);
  std::printf("removal: Uninstall.exe %.3f s, baseline %.3f s (medians of %d rounds, %d files)\n", a, b, rounds, files);
  std::printf("ratio %.3f\n", a / b);
  return 0;
}
