// The whole two-process uninstall of a series staged where its installer puts it (ini file in the
// Windows folder, Start-menu folder among all users' programs, shortcut on all users' desktop),
// driven from outside by window messages, as a user runs it.
#include <windows.h>

#include <gmock/gmock.h>

#include "driver.h"
#include "pending.h"
#include "reports.h"
#include "series.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

const char kLogFile[] = "C:\\_pr_errLog.txt";

std::string ReadAll(const std::string& path) {
  std::string bytes;
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  std::string text = ReadAll(kLogFile);
  for (std::string::size_type start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Sharing(const std::string& what, const std::string& path) {
  return "Could not delete " + what + " " + path + " due to a sharing violation.";
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    copy = std::string(windows) + "\\\\temp\\tmp\\tmpkelbry316.exe";
    CleanUp();
  }
  void TearDown() override {
    if (staged) series::Unstage(layout);
    for (const std::string& path : unrelated) series::RemoveTree(path);
    CleanUp();
  }
  void CleanUp() {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, series::kRecordKey);
    series::RemoveTree(kLogFile);
    series::RemoveTree(copy);
    series::RemoveTree("C:\\temp\\tmp\\tmpkelbry316.exe");
  }

  // The sample series below installRoot, with Uninstall.exe as its UNINST.EXE.
  template <typename Adjust>
  void Stage(const std::string& installRoot, Adjust adjust) {
    series::Options options = series::InstalledOptions(installRoot);
    options.programFile = driver::UninstallExe();
    adjust(options);
    layout = series::Stage(options);
    staged = true;
  }
  void Stage(const std::string& installRoot) {
    Stage(installRoot, [](series::Options&) {});
  }

  driver::Uninstallation Uninstall(const std::string& reportAnswer) {
    driver::Uninstallation run = driver::UninstallAsUser(layout.appDir + "UNINST.EXE", reportAnswer);
    EXPECT_TRUE(run.asked);
    EXPECT_TRUE(run.firstEnded);
    EXPECT_TRUE(run.copyRanByItself);
    EXPECT_TRUE(run.copyEnded);
    return run;
  }

  bool SeriesGone() const {
    for (const std::string& file : layout.files)
      if (Exists(file)) return false;
    return !Exists(layout.appDir) && !Exists(layout.startMenuFolder);
  }

  series::Layout layout;
  bool staged = false;
  std::string copy;
  std::vector<std::string> unrelated;

 private:
  pending::Snapshot pendingOperations_;  // what a run schedules for the next restart is taken back
};

TEST_F(EndToEnd, TypicalUninstallLeavesOnlyTheCopy) {
  Stage("C:\\Tav\xE9lin Edu Series E2E\\", [](series::Options& o) { o.extraFiles = 60; });
  driver::Uninstallation run = Uninstall("OK");
  EXPECT_EQ(run.report, reports::kSuccess);
  EXPECT_TRUE(SeriesGone());
  EXPECT_FALSE(Exists(layout.parentDir));
  EXPECT_FALSE(Exists(layout.iniFile));
  EXPECT_FALSE(Exists(layout.desktopShortcut));
  EXPECT_FALSE(Exists(kLogFile));
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, series::kRecordKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(copy));
}

TEST_F(EndToEnd, SecondUninstallFindsNoRecordAndSaysSo) {
  Stage("C:\\Tav\xE9lin Edu Series E2E\\");
  ASSERT_EQ(Uninstall("OK").report, reports::kSuccess);
  // The user starts the program again (it was copied elsewhere by hand, say).
  const std::string again = "C:\\uninstall-again.exe";
  ASSERT_TRUE(CopyFileA(driver::UninstallExe().c_str(), again.c_str(), FALSE));
  unrelated = {again, "C:\\temp\\tmp"};
  driver::Uninstallation run = driver::UninstallAsUser(again, "&Yes");
  EXPECT_TRUE(run.copyRanByItself);
  EXPECT_EQ(run.report, reports::kOffer);
  const std::vector<std::string>& expected = reports::kNoRecordLines;
  EXPECT_THAT(run.errorList, ElementsAreArray(expected));
  EXPECT_THAT(LogLines(), ElementsAreArray(expected));
  EXPECT_TRUE(Exists("C:\\temp\\tmp\\tmpkelbry316.exe"));  // no ini folder: the copy went to drive C
}

TEST_F(EndToEnd, FileInUseInXtrasIsReportedWithItsFolders) {
  Stage("C:\\Tav\xE9lin Edu Series E2E\\");
  const std::string held = layout.xtrasDir + "CASTFX.X32";
  HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  driver::Uninstallation run = Uninstall("&Yes");
  CloseHandle(file);
  const std::vector<std::string> expected = {Sharing("file", held), Sharing("directory", layout.xtrasDir),
                                             Sharing("directory", layout.appDir),
                                             Sharing("directory", layout.parentDir), "end of file"};
  EXPECT_EQ(run.report, reports::kOffer);
  EXPECT_THAT(run.errorList, ElementsAreArray(expected));
  EXPECT_THAT(LogLines(), ElementsAreArray(expected));
  EXPECT_TRUE(Exists(held));
  EXPECT_FALSE(Exists(layout.xtrasDir + "SWASTTNG.X32"));
  EXPECT_FALSE(Exists(layout.iniFile));
}

TEST_F(EndToEnd, MissingUninstallStringTouchesNoProgramFolder) {
  Stage("C:\\Tav\xE9lin Edu Series E2E\\", [](series::Options& o) { o.leftOut = {"UninstallString"}; });
  driver::Uninstallation run = Uninstall("&Yes");
  EXPECT_THAT(run.errorList, ElementsAre("Could not read uninstall directory from registry",
                                         "Uninstall aborted at this point", "end of file"));
  EXPECT_TRUE(Exists(layout.appDir + "GAME1.EXE"));
  EXPECT_TRUE(Exists(layout.xtrasDir + "CASTFX.X32"));
  EXPECT_FALSE(Exists(layout.startMenuFolder));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, series::kRecordKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key, "DisplayName", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(EndToEnd, QuotedUninstallStringWithAnArgument) {
  Stage("C:\\Tav\xE9lin Edu Series E2E\\", [](series::Options& o) {
    o.quotedUninstallString = true;
    o.uninstallArguments = "/x";
  });
  driver::Uninstallation run = Uninstall("OK");
  EXPECT_EQ(run.report, reports::kSuccess);
  EXPECT_TRUE(SeriesGone());
  EXPECT_FALSE(Exists(layout.parentDir));
}

TEST_F(EndToEnd, InstallWhoseParentIsADriveRootSparesEverythingBesideIt) {
  unrelated = series::PlaceUnrelatedFiles("C:\\");
  std::vector<std::string> contents;
  for (const std::string& path : unrelated) contents.push_back(ReadAll(path));
  Stage("C:\\");  // program folder C:\Game1\, so the folder above it is C:\ itself
  driver::Uninstallation run = Uninstall("&Yes");
  EXPECT_THAT(run.errorList, ElementsAre("Left protected folder C:\\ untouched.", "end of file"));
  EXPECT_TRUE(SeriesGone());
  for (std::size_t i = 0; i < unrelated.size(); ++i) {
    EXPECT_TRUE(Exists(unrelated[i])) << unrelated[i];
    EXPECT_EQ(ReadAll(unrelated[i]), contents[i]) << unrelated[i];
  }
}

}  // namespace
