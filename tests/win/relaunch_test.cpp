// The first phase in real processes: Uninstall.exe asks, copies itself next to the ini file, starts
// the copy with "go" and ends; the copy runs the removal by itself.
#include <windows.h>

#include <algorithm>

#include <gmock/gmock.h>

#include "driver.h"
#include "fixture.h"
#include "pending.h"
#include "reports.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class RelaunchTest : public StagedTest {
 protected:
  void TearDown() override {
    for (const std::string& folder : copyFolders) staging::RemoveTree(folder);
    StagedTest::TearDown();
  }

  // Starts the program with no argument, answers the question and the confirmation with Yes, and
  // waits for the first process to end.
  void AskAndConfirm(driver::Process& first) {
    ASSERT_TRUE(first.Started());
    HWND window = driver::WaitForMainWindow(first.Id());
    ASSERT_TRUE(window);
    ASSERT_TRUE(driver::ClickButton(window, "&Yes"));
    std::string text;
    ASSERT_TRUE(driver::Answer("Confirm", "&Yes", &text, first.Id()));
    EXPECT_EQ(text, "Uninstall?");
  }

  // The copy's window: a second uninstaller window of another process, run by itself.
  HWND WaitForCopy(DWORD firstPid) {
    HWND copy = driver::WaitForMainWindow(0, firstPid);
    if (copy) {
      EXPECT_TRUE(driver::WaitUntilHidden(driver::FindChild(copy, "Button", "&Yes")));
      // The first process started it (and the list of children shows that).
      EXPECT_THAT(driver::ChildrenOf(firstPid), Contains(driver::ProcessOf(copy)));
    }
    return copy;
  }

  std::vector<std::string> copyFolders;  // "...\temp" folders a test made the program create
};

bool SameBytes(const std::string& a, const std::string& b) {
  std::string left = staging::ReadFile(a);
  return !left.empty() && left == staging::ReadFile(b);
}

TEST_F(RelaunchTest, TypicalUninstallRelaunchesFromTheCopyAndRemovesTheSeries) {
  series::Layout layout = StageSeries([&](series::Options& o) {
    o.installRoot = root + "Program Files\\Tav\xE9lin Series\\";  // blanks in every path
    o.iniFolder = root + "Win Dir\\";
    o.programFile = driver::UninstallExe();
  });
  const std::string copy = root + "Win Dir\\\\temp\\tmp\\tmpkelbry316.exe";
  staging::MakeFolder(root + "Win Dir\\temp\\tmp");
  staging::MakeFile(copy, "an older copy, to be overwritten");

  driver::Process first(layout.appDir + "UNINST.EXE", "");
  AskAndConfirm(first);
  EXPECT_TRUE(first.WaitForExit());
  EXPECT_TRUE(SameBytes(copy, driver::UninstallExe()));
  EXPECT_EQ(GetFileAttributesA(copy.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

  HWND copyWindow = WaitForCopy(first.Id());
  ASSERT_TRUE(copyWindow);
  std::string text;
  EXPECT_TRUE(driver::Answer("Information", "OK", &text, driver::ProcessOf(copyWindow)));
  EXPECT_EQ(text, "Uninstall completed successfully!");
  EXPECT_TRUE(driver::WaitForProcessOf(copyWindow));

  EXPECT_TRUE(NoneExist(layout.files));
  EXPECT_FALSE(staging::Exists(layout.parentDir));
  EXPECT_FALSE(staging::RecordExists());
  EXPECT_FALSE(staging::Exists(staging::kLogFile));
  EXPECT_TRUE(staging::Exists(copy));  // the copy stays until the next restart
}

TEST_F(RelaunchTest, NoRecordCopiesToDriveCAndTheCopyReportsItsOwnErrors) {
  copyFolders.push_back("C:\\temp");
  staging::RemoveTree("C:\\temp\\tmp\\tmpkelbry316.exe");
  driver::Process first(driver::UninstallExe(), "");
  AskAndConfirm(first);
  EXPECT_TRUE(first.WaitForExit());
  EXPECT_TRUE(SameBytes("C:\\temp\\tmp\\tmpkelbry316.exe", driver::UninstallExe()));

  HWND copyWindow = WaitForCopy(first.Id());
  ASSERT_TRUE(copyWindow);
  std::string text;
  ASSERT_TRUE(driver::Answer("Information", "&Yes", &text, driver::ProcessOf(copyWindow)));
  EXPECT_EQ(text, reports::kOffer);
  HWND errorList = driver::ErrorListOf(copyWindow);
  EXPECT_TRUE(driver::WaitUntilShown(errorList));
  // The copy's first entry replaced the first process's single line.
  const std::vector<std::string>& expected = reports::kNoRecordLines;
  EXPECT_EQ(driver::ListItems(errorList), expected);
  EXPECT_EQ(LogFileLines(), expected);
  ASSERT_TRUE(driver::ClickButton(copyWindow, "&Close"));
  EXPECT_TRUE(driver::WaitForProcessOf(copyWindow));
}

TEST_F(RelaunchTest, FirstProcessWithoutRecordLogsTheMissingIniFileBeforeItEnds) {
  // The copy cannot start here (see below), so the first process's own log stays to be read.
  copyFolders.push_back("C:\\temp");
  staging::RemoveTree("C:\\temp\\tmp\\tmpkelbry316.exe");
  staging::MakeFolder("C:\\temp\\tmp\\tmpkelbry316.exe");
  driver::Process first(driver::UninstallExe(), "");
  AskAndConfirm(first);
  std::string text;
  ASSERT_TRUE(driver::Answer("Information", "&No", &text, first.Id()));
  EXPECT_EQ(text, reports::kOffer);
  EXPECT_TRUE(first.WaitForExit());
  EXPECT_THAT(LogFileLines(),
              ElementsAre("Could not read inifile from registry.",
                          "Could not start uninstall copy \\temp\\tmp\\tmpkelbry316.exe", "end of file"));
}

TEST_F(RelaunchTest, ACopyThatDiffersFromTheProgramIsNeverStarted) {
  staging::WriteRecordValue("IniFile", root + "series.ini");
  staging::MakeFile(root + "series.ini");
  const std::string copy = root + "\\temp\\tmp\\tmpkelbry316.exe";
  staging::MakeFolder(root + "temp\\tmp");
  staging::MakeFile(copy, "MZ not our program");
  {
    // Someone else holds the copy open against writes, so it cannot be replaced.
    staging::HeldOpen foreign(copy);
    driver::Process first(driver::UninstallExe(), "");
    AskAndConfirm(first);
    std::string text;
    ASSERT_TRUE(driver::Answer("Information", "&Yes", &text, first.Id()));
    EXPECT_EQ(text, reports::kOffer);
    HWND window = driver::WaitForMainWindow(first.Id());
    ASSERT_TRUE(window);
    EXPECT_TRUE(driver::WaitUntilShown(driver::ErrorListOf(window)));
    EXPECT_THAT(driver::ListItems(driver::ErrorListOf(window)),
                ElementsAre("Could not start uninstall copy " + copy, "end of file"));
    // The run has ended (its error list is up), so any process it started would be running now.
    EXPECT_THAT(driver::ChildrenOf(first.Id()), IsEmpty());  // no second process
    EXPECT_FALSE(driver::WaitForMainWindow(0, first.Id(), 0));
    ASSERT_TRUE(driver::ClickButton(window, "&Close"));
    EXPECT_TRUE(first.WaitForExit());
  }
  EXPECT_EQ(staging::ReadFile(copy), "MZ not our program");
}

// What the first phase leaves for the next restart: the copy, and of the folders "temp" and "tmp"
// below the ini file's folder only those that were not there before the run.
struct RestartCase {
  const char* name;
  std::vector<std::string> existing;  // folders below the ini file's folder made before the run
  std::vector<std::string> deleted;   // expected deletions below it, in order
};

class RestartTest : public RelaunchTest, public ::testing::WithParamInterface<RestartCase> {
 protected:
  // Runs the whole uninstall with Uninstall.exe as UNINST.EXE and returns the operations it added.
  std::vector<pending::Operation> UninstallAndReadPending(const std::string& iniFolder) {
    series::Layout layout = StageSeries([&](series::Options& o) {
      o.iniFolder = iniFolder;
      o.programFile = driver::UninstallExe();
    });
    const std::vector<pending::Operation> before = pending::Operations();
    driver::Process first(layout.appDir + "UNINST.EXE", "");
    AskAndConfirm(first);
    EXPECT_TRUE(first.WaitForExit());
    HWND copyWindow = WaitForCopy(first.Id());
    EXPECT_TRUE(copyWindow);
    EXPECT_TRUE(driver::Answer("Information", "OK", nullptr, driver::ProcessOf(copyWindow)));
    EXPECT_TRUE(driver::WaitForProcessOf(copyWindow));
    std::vector<pending::Operation> after = pending::Operations();
    EXPECT_GE(after.size(), before.size());
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) EXPECT_EQ(after[i].source, before[i].source);
    after.erase(after.begin(), after.begin() + std::min(before.size(), after.size()));
    return after;
  }
};

std::string Upper(std::string text) {
  CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

std::vector<std::string> Sources(const std::vector<pending::Operation>& operations) {
  std::vector<std::string> sources;
  for (const pending::Operation& operation : operations) {
    EXPECT_EQ(operation.target, "") << operation.source;  // a deletion, not a rename
    sources.push_back(operation.source);
  }
  return sources;
}

TEST_P(RestartTest, PendingDeletionsNameTheCopyAndOnlyTheFoldersTheRunMade) {
  const RestartCase& c = GetParam();
  const std::string iniFolder = root + "Win Dir\\";
  for (const std::string& folder : c.existing) staging::MakeFolder(iniFolder + folder);
  copyFolders.push_back(iniFolder + "temp");
  std::vector<std::string> expected = {pending::StoredForm(iniFolder + "temp\\tmp\\tmpkelbry316.exe")};
  for (const std::string& folder : c.deleted) expected.push_back(pending::StoredForm(iniFolder + folder));
  std::vector<std::string> sources = Sources(UninstallAndReadPending(iniFolder));
  ASSERT_EQ(sources.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Upper(sources[i]), Upper(expected[i])) << i;                  // paths compare without case
  EXPECT_TRUE(staging::Exists(iniFolder + "temp\\tmp\\tmpkelbry316.exe"));  // until the restart
}

const RestartCase kRestartCases[] = {
    {"NoTempFolderYet", {}, {"temp\\tmp", "temp"}},
    {"TempThereAsInTheWindowsFolder", {"Temp"}, {"temp\\tmp"}},
    {"BothThereFromAnEarlierRun", {"temp", "temp\\tmp"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RestartTest, ::testing::ValuesIn(kRestartCases),
                         [](const ::testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

// The restart itself, where the host can do one on the spot: Wine's "wineboot -r" carries out the
// pending operations as Windows does at boot.
TEST_F(RelaunchTest, RestartRemovesTheCopyAndKeepsATempFolderThatWasThere) {
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string wineboot = std::string(system) + "\\wineboot.exe";
  if (!staging::Exists(wineboot)) GTEST_SKIP() << "no way to restart this system from a test";
  const std::string iniFolder = root + "Win Dir\\";
  staging::MakeFolder(iniFolder + "Temp");
  staging::MakeFile(iniFolder + "Temp\\someone else's.tmp");
  copyFolders.push_back(iniFolder + "temp");
  series::Layout layout = StageSeries([&](series::Options& o) {
    o.iniFolder = iniFolder;
    o.programFile = driver::UninstallExe();
  });
  driver::Process first(layout.appDir + "UNINST.EXE", "");
  AskAndConfirm(first);
  EXPECT_TRUE(first.WaitForExit());
  HWND copyWindow = WaitForCopy(first.Id());
  ASSERT_TRUE(copyWindow);
  EXPECT_TRUE(driver::Answer("Information", "OK", nullptr, driver::ProcessOf(copyWindow)));
  EXPECT_TRUE(driver::WaitForProcessOf(copyWindow));
  ASSERT_TRUE(staging::Exists(iniFolder + "temp\\tmp\\tmpkelbry316.exe"));

  driver::Process restart(wineboot, "-r");
  ASSERT_TRUE(restart.WaitForExit(6 * driver::kPatience));
  EXPECT_FALSE(staging::Exists(iniFolder + "temp\\tmp\\tmpkelbry316.exe"));
  EXPECT_FALSE(staging::Exists(iniFolder + "temp\\tmp"));
  EXPECT_TRUE(staging::Exists(iniFolder + "Temp\\someone else's.tmp"));
  EXPECT_TRUE(pending::Operations().empty());
}

TEST_F(RelaunchTest, CloseOnTheQuestionEndsTheProgramAndChangesNothing) {
  series::Layout layout = StageSeries();
  driver::Process first(driver::UninstallExe(), "");
  HWND window = driver::WaitForMainWindow(first.Id());
  ASSERT_TRUE(window);
  ASSERT_TRUE(driver::ClickButton(window, "&Close"));
  EXPECT_TRUE(first.WaitForExit());
  EXPECT_TRUE(AllExist(layout.files));
  EXPECT_TRUE(staging::RecordExists());
  EXPECT_FALSE(staging::Exists(staging::kLogFile));
  EXPECT_FALSE(staging::Exists(root + "Windows\\temp"));
}

}  // namespace
