// demo.exe: the uninstaller's main job, shown. Stages the sample series where its installer puts it,
// starts UNINST.EXE as the list of installed programs does (the record's unquoted "UninstallString",
// blanks and all, as the command line), and prints the state before and after. Without --interactive
// it acts as the user (Yes, Yes, then the report) and saves a picture of every window state; then it
// repeats the run with a file held open in "Xtras" to show the failure report and the error list,
// runs once more with the display at 144 pixels per inch, and once with many files that cannot go,
// whose error list opens the window large. Each run's exit code is printed beside its report.
//
//   demo.exe --pictures FOLDER     pictures as BMP files in FOLDER (a Windows path)
//   demo.exe --interactive         a person clicks; the demo waits until the windows are gone
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "driver.h"
#include "request/Request.h"
#include "screenshot.h"
#include "series.h"
#include "toolkit/base/Handles.h"

namespace {

const char kInstallRoot[] = "C:\\Tav\xE9lin Edu Series\\";
const int kExtraFiles = 12000;      // beside the series' own, spread over its program folders
const DWORD kBarPatienceMs = 5000;  // for the screen to show the bar filled in part
const int kLockedFiles = 60;        // read-only files in the Start-menu folder: a long error list
const DWORD kHighDpi = 144;
using series::kLogFile;

void PrintState(const char* title, const series::Layout& layout) {
  std::printf("---- %s\n%s", title, series::Describe(layout).c_str());
  std::string log;
  const toolkit::UniqueFile file(
      CreateFileA(kLogFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (file) {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) log.append(chunk, got);
    std::printf("log file %s:\n%s", kLogFile, log.c_str());
  } else {
    std::printf("log file %s: none\n", kLogFile);
  }
  std::fflush(stdout);
}

series::Layout StageSample(int extraFiles) {
  series::Options options = series::InstalledOptions(kInstallRoot);
  options.programFile = driver::UninstallExe();
  options.extraFiles = extraFiles;
  return series::Stage(options);
}

// The removal is pictured the moment the screen shows its bar filled in part, while the removal
// goes on; every other state once its window has finished painting.
// The picture waits for the bar to be a good part along (a fifth), so that it shows the bar's
// share; where that takes longer than the patience, it takes the bar as it is, part filled.
bool AwaitBarPartFilled(HWND window) {
  HWND bar = FindWindowExA(window, nullptr, "msctls_progress32", nullptr);
  for (DWORD start = GetTickCount(); IsWindowVisible(bar) && GetTickCount() - start < kBarPatienceMs; Sleep(2)) {
    DWORD_PTR position = 0, range = 0;
    if (SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 1000, &position) &&
        SendMessageTimeoutA(bar, PBM_GETRANGE, FALSE, 0, SMTO_NORMAL, 1000, &range) && position * 5 >= range &&
        ShowsPartFilled(bar))
      return true;
  }
  return ShowsPartFilled(bar);
}

// `barPartFilled` tells whether the removal's picture was taken with the bar filled in part; where
// `only` is given, only that state and the states beginning with it are pictured.
driver::StateObserver Pictures(const std::string& folder, const std::string& prefix, bool* barPartFilled,
                               const std::string& only = {}) {
  return [folder, prefix, barPartFilled, only](const char* state, const std::vector<HWND>& windows) {
    // A state with no window of its own (the first process's end) has nothing to picture.
    if (folder.empty() || windows.empty()) return;
    if (!only.empty() && std::string(state).rfind(only, 0) != 0) return;
    if (std::string(state) == "removal")
      *barPartFilled = AwaitBarPartFilled(windows.front());
    else
      Sleep(150);  // let the window finish painting
    std::string path = folder + "\\" + prefix + state + ".bmp";
    std::printf("picture: %s%s\n", prefix.c_str(), state);
    if (!SaveWindowsPicture(windows, path)) std::printf("  (could not save %s)\n", path.c_str());
  };
}

void ReportRun(const driver::Uninstallation& run) {
  std::printf("asked and confirmed: %s; first process ended: %s; copy ran by itself: %s\n", run.asked ? "yes" : "no",
              run.firstEnded ? "yes" : "no", run.copyRanByItself ? "yes" : "no");
  if (run.firstEnded)
    // What the code tells a deployment tool, as the run's log says it.
    std::printf("outcome: %s\n", request::OutcomeText(static_cast<int>(run.firstExitCode)).c_str());
  else
    std::printf("exit code: none, the first process did not end\n");
  std::printf("report: %s\n", run.report.c_str());
  for (const std::string& line : run.errorList) std::printf("  error list: %s\n", line.c_str());
  std::fflush(stdout);
}

// Whether two files hold different bytes; a file that is missing differs from any.
bool Differ(const std::string& a, const std::string& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  if (!first || !second) return true;
  return std::string(std::istreambuf_iterator<char>(first), {}) !=
         std::string(std::istreambuf_iterator<char>(second), {});
}

// The removal's picture shows the removal under way: taken while a folder's status and a bar part
// filled showed, and unlike the report's picture.
bool RemovalPictured(const driver::Uninstallation& run, const std::string& pictures, const std::string& prefix,
                     bool barPartFilled) {
  if (!run.removalSeenUnderWay) {
    std::printf("the removal was not seen under way\n");
    return false;
  }
  if (pictures.empty()) return true;
  if (!barPartFilled) {
    std::printf("the picture %sremoval was taken without a bar filled in part\n", prefix.c_str());
    return false;
  }
  const std::string removal = pictures + "\\" + prefix + "removal.bmp";
  if (GetFileAttributesA(removal.c_str()) == INVALID_FILE_ATTRIBUTES ||
      !Differ(removal, pictures + "\\" + prefix + "report.bmp")) {
    std::printf("the picture %sremoval is missing or the same as %sreport\n", prefix.c_str(), prefix.c_str());
    return false;
  }
  std::printf("the picture %sremoval shows the removal under way\n", prefix.c_str());
  return true;
}

bool AnyUninstallWindow() { return driver::WaitForMainWindow(0, 0, 0) || driver::WaitForDialog("Information", 0, 0); }

int Interactive() {
  series::Layout layout = StageSample(200);
  PrintState("before", layout);
  std::printf("starting %s (unquoted, as the list of installed programs does); answer its windows yourself\n",
              layout.uninstallString.c_str());
  std::fflush(stdout);
  driver::Process first(layout.appDir + "UNINST.EXE", driver::Verbatim{layout.uninstallString});
  driver::WaitForMainWindow(first.Id());
  // Until every window of both processes is gone, allowing the copy its moment to start.
  int quiet = 0;
  while (quiet < 40) {
    quiet = AnyUninstallWindow() ? 0 : quiet + 1;
    Sleep(50);
  }
  PrintState("after", layout);
  return 0;
}

int Automatic(const std::string& pictures) {
  std::printf("==== a typical uninstall\n");
  series::Layout layout = StageSample(kExtraFiles);
  PrintState("before", layout);
  bool barPartFilled = false;
  driver::Uninstallation run =
      driver::UninstallAsUser(layout.appDir + "UNINST.EXE", "OK", Pictures(pictures, "typical-", &barPartFilled));
  ReportRun(run);
  PrintState("after", layout);
  bool typicalOk = run.copyEnded && run.report == "Uninstall completed successfully!" &&
                   RemovalPictured(run, pictures, "typical-", barPartFilled);

  std::printf("\n==== an uninstall with a file in use in Xtras\n");
  // As many files as the typical run, so that the removal lasts long enough to be seen.
  layout = StageSample(kExtraFiles);
  bool failureShown = false;
  {
    toolkit::UniqueFile held(CreateFileA((layout.xtrasDir + "CASTFX.X32").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    std::printf("holding %sCASTFX.X32 open\n", layout.xtrasDir.c_str());
    PrintState("before", layout);
    barPartFilled = false;
    run = driver::UninstallAsUser(layout.appDir + "UNINST.EXE", "&Yes", Pictures(pictures, "in-use-", &barPartFilled));
    ReportRun(run);
    held.reset();
    failureShown = run.copyEnded && !run.errorList.empty() && RemovalPictured(run, pictures, "in-use-", barPartFilled);
  }
  PrintState("after", layout);
  series::Unstage(layout);

  std::printf("\n==== a typical uninstall at %lu pixels per inch\n", static_cast<unsigned long>(kHighDpi));
  layout = StageSample(kExtraFiles);
  PrintState("before", layout);
  bool highDpiOk = false;
  {
    // Both processes take the display's DPI when they start.
    driver::DisplayDpi display(kHighDpi);
    barPartFilled = false;
    run = driver::UninstallAsUser(layout.appDir + "UNINST.EXE", "OK", Pictures(pictures, "dpi144-", &barPartFilled));
    ReportRun(run);
    highDpiOk = run.copyEnded && run.report == "Uninstall completed successfully!" &&
                RemovalPictured(run, pictures, "dpi144-", barPartFilled);
  }
  PrintState("after", layout);

  std::printf("\n==== an uninstall with %d read-only files in the Start-menu folder\n", kLockedFiles);
  layout = StageSample(kExtraFiles);
  for (int i = 0; i < kLockedFiles; ++i) {
    // The Start-menu folder is purged without clearing attributes: each of these stays, with its line.
    const std::string path = layout.startMenuFolder + "\\Lesson " + std::to_string(100 + i) + " (read-only).lnk";
    const toolkit::UniqueFile made(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr));
  }
  PrintState("before", layout);
  barPartFilled = false;
  run = driver::UninstallAsUser(layout.appDir + "UNINST.EXE", "&Yes",
                                Pictures(pictures, "long-list-", &barPartFilled, "errors"));
  ReportRun(run);
  const bool longListShown = run.copyEnded && run.errorList.size() > static_cast<std::size_t>(kLockedFiles);
  PrintState("after", layout);
  for (int i = 0; i < kLockedFiles; ++i)
    SetFileAttributesA((layout.startMenuFolder + "\\Lesson " + std::to_string(100 + i) + " (read-only).lnk").c_str(),
                       FILE_ATTRIBUTE_NORMAL);
  series::Unstage(layout);

  const bool ok = typicalOk && failureShown && highDpiOk && longListShown;
  if (!ok)
    std::printf("\nthe runs did not show everything: typical %s, file in use %s, %lu ppi %s, long list %s\n",
                typicalOk ? "ok" : "FAILED", failureShown ? "ok" : "FAILED", static_cast<unsigned long>(kHighDpi),
                highDpiOk ? "ok" : "FAILED", longListShown ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pictures;
  bool interactive = false;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--pictures" && i + 1 < argc)
      pictures = argv[++i];
    else if (option == "--interactive")
      interactive = true;
    else {
      std::fprintf(stderr, "usage: demo.exe [--pictures FOLDER] [--interactive]\n");
      return 2;
    }
  }
  try {
    return interactive ? Interactive() : Automatic(pictures);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "demo: %s\n", error.what());
    return 1;
  }
}
