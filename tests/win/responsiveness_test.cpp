// The window while a large removal works, watched from another process: it keeps answering inside
// one big folder, its progress bar moves, a close asked for meanwhile yields to the user's answer to
// the report, and two removals at once do not report each other's deletions as failures.
//
// ResponsivenessTest runs with Wine's default window management (scripts/test.sh), where a window
// that does not answer is treated as Windows treats it.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <gmock/gmock.h>

#include "driver.h"
#include "fixture.h"
#include "reports.h"
#include "scenarios.h"

using ::testing::Contains;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The text a window holds, read without sending it a message: a busy window does not hold it up.
std::string HeldText(HWND window) {
  wchar_t text[1024];
  int length = InternalGetWindowText(window, text, 1024);
  char narrow[2048];
  int size = WideCharToMultiByte(CP_ACP, 0, text, length, narrow, sizeof narrow, nullptr, nullptr);
  return std::string(narrow, size > 0 ? size : 0);
}

// Whether the window answered a message within the probe's limit, the system's own "Not Responding"
// patience.
bool Answers(HWND window, LRESULT* result = nullptr, UINT message = WM_NULL) {
  DWORD_PTR answer = 0;
  const bool answered = SendMessageTimeoutA(window, message, 0, 0, SMTO_NORMAL, 5000, &answer) != 0;
  if (result) *result = static_cast<LRESULT>(answer);
  return answered;
}

HWND StatusLabelOf(HWND window) { return FindWindowExA(window, nullptr, "Static", nullptr); }
HWND ProgressBarOf(HWND window) { return FindWindowExA(window, nullptr, PROGRESS_CLASSA, nullptr); }

// What a probe saw while one folder was purged.
struct Watch {
  int answersInFolder = 0;
  std::vector<LRESULT> positions;  // of the progress bar, where it was visible
  HWND report = nullptr;
};

// Probes the window until the report comes; `inFolder` is called once, at the first answer that
// came while the label showed `folderStatus`.
Watch WatchUntilReport(HWND window, DWORD pid, const std::string& folderStatus,
                       const std::function<void()>& inFolder = {}) {
  Watch watch;
  HWND label = StatusLabelOf(window);
  HWND bar = ProgressBarOf(window);
  for (DWORD deadline = GetTickCount() + 30 * driver::kPatience;
       !watch.report && static_cast<int>(deadline - GetTickCount()) > 0;) {
    const bool before = HeldText(label) == folderStatus;
    const bool answered = Answers(window);
    if (answered && before && HeldText(label) == folderStatus) {
      if (watch.answersInFolder++ == 0 && inFolder) inFolder();
      LRESULT position = 0;
      if (IsWindowVisible(bar) && Answers(bar, &position, PBM_GETPOS)) watch.positions.push_back(position);
    }
    watch.report = driver::WaitForDialog("Information", pid, 0);
    if (!watch.report && !answered) Sleep(10);
  }
  return watch;
}

bool Grows(const std::vector<LRESULT>& positions) {
  int rises = 0;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    if (positions[i] < positions[i - 1]) return false;
    if (positions[i] > positions[i - 1]) ++rises;
  }
  return rises >= 2;
}

class ResponsivenessTest : public StagedTest {};

TEST_F(ResponsivenessTest, AnswersAndShowsProgressInsideAFolderOfTwentyThousandFiles) {
  series::Layout layout = StageSeries();
  staging::MakeManyFiles(layout.appDir, 20000);
  driver::Process program(driver::UninstallExe(), "go");
  HWND window = driver::WaitForMainWindow(program.Id());
  ASSERT_TRUE(window);
  ASSERT_TRUE(ProgressBarOf(window));

  Watch watch = WatchUntilReport(window, program.Id(), "Deleting folder: " + layout.appDir + "...");
  ASSERT_TRUE(watch.report);
  EXPECT_EQ(driver::DialogText(watch.report), reports::kSuccess);
  // Messages are taken inside the folder, not only between folders.
  EXPECT_GE(watch.answersInFolder, 3);
  EXPECT_GE(watch.positions.size(), 3u);
  EXPECT_TRUE(Grows(watch.positions));
  // Hidden when the report comes.
  EXPECT_FALSE(IsWindowVisible(ProgressBarOf(window)));
  ASSERT_TRUE(driver::ClickButton(watch.report, "OK"));
  EXPECT_TRUE(program.WaitForExit());
  EXPECT_FALSE(staging::Exists(layout.appDir));
}

TEST_F(ResponsivenessTest, CloseDuringThePurgeYieldsToYesAtTheReport) {
  series::Layout layout = StageSeries();
  staging::MakeManyFiles(layout.appDir, 6000);
  const scenarios::FileInUseInXtras inUse(layout);
  driver::Process program(driver::UninstallExe(), "go");
  HWND window = driver::WaitForMainWindow(program.Id());
  ASSERT_TRUE(window);

  // The close box, pressed while the big folder is purged.
  Watch watch = WatchUntilReport(window, program.Id(), "Deleting folder: " + layout.appDir + "...",
                                 [&] { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); });
  ASSERT_GE(watch.answersInFolder, 1);
  ASSERT_TRUE(watch.report);
  EXPECT_EQ(driver::DialogText(watch.report), reports::kOffer);
  ASSERT_TRUE(driver::ClickButton(watch.report, "&Yes"));
  HWND list = driver::ErrorListOf(window);
  ASSERT_TRUE(driver::WaitUntilShown(list));
  EXPECT_EQ(driver::ListItems(list), inUse.LoggedLines());
  // A message posted now is taken after anything the run left in the queue; once it has been, the
  // list is still there.
  const LRESULT last = SendMessageW(list, LB_GETCOUNT, 0, 0) - 1;
  PostMessageW(list, LB_SETCURSEL, last, 0);
  LRESULT selected = LB_ERR;
  while (IsWindow(list) && (!Answers(list, &selected, LB_GETCURSEL) || selected != last)) Sleep(10);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(driver::IsVisible(list));
  EXPECT_TRUE(driver::IsVisible(driver::FindChild(window, "Button", "&Close")));
  ASSERT_TRUE(driver::ClickButton(window, "&Close"));
  EXPECT_TRUE(program.WaitForExit());
}

class TwoRemovalsTest : public StagedTest {};

// The error list a run shows, or nothing after a success.
std::vector<std::string> ErrorsOf(DWORD pid) {
  HWND report = driver::WaitForDialog("Information", pid, 30 * driver::kPatience);
  if (!report) return {"no report"};
  if (driver::DialogText(report) == reports::kSuccess) {
    driver::ClickButton(report, "OK");
    return {};
  }
  HWND window = driver::WaitForMainWindow(pid);
  driver::ClickButton(report, "&Yes");
  HWND list = driver::ErrorListOf(window);
  if (!driver::WaitUntilShown(list)) return {"no list"};
  std::vector<std::string> lines = driver::ListItems(list);
  driver::ClickButton(window, "&Close");
  return lines;
}

TEST_F(TwoRemovalsTest, NeitherReportsAFileTheOtherRemoved) {
  series::Layout layout = StageSeries();
  staging::MakeManyFiles(layout.appDir, 6000);
  driver::Process first(driver::UninstallExe(), "go");
  driver::Process second(driver::UninstallExe(), "go");
  const std::vector<std::string> firstLines = ErrorsOf(first.Id());
  const std::vector<std::string> secondLines = ErrorsOf(second.Id());
  EXPECT_TRUE(first.WaitForExit());
  EXPECT_TRUE(second.WaitForExit());
  for (const auto* lines : {&firstLines, &secondLines}) {
    EXPECT_THAT(*lines, Not(Contains(StartsWith("Could not delete file ")))) << ::testing::PrintToString(*lines);
    EXPECT_THAT(*lines, Not(Contains(StartsWith("no "))));
  }
  EXPECT_FALSE(staging::Exists(layout.appDir + "file00000.dat"));
  EXPECT_FALSE(staging::Exists(layout.appDir + "file05999.dat"));
}

}  // namespace
