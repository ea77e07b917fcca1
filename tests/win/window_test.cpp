// The window driven inside this process: start triggers, reporting and the removal pass on a
// staged series, with a second thread answering every dialog the way a person would.
#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <memory>

#include <gmock/gmock.h>

#include "fixture.h"
#include "formrun.h"
#include "reports.h"
#include "scenarios.h"

using formrun::Dialog;
using formrun::Press;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using reports::Sharing;

class StartTest : public StagedTest {};

TEST_F(StartTest, OnlyTheSingleArgumentGoStartsTheRunByItself) {
  const std::vector<std::vector<std::string>> askingStarts = {{}, {"Go"}, {"GO"}, {"go", "x"}, {"a", "b", "c"}, {"x"}};
  for (const auto& arguments : askingStarts) {
    formrun::Outcome outcome = formrun::Run(arguments, {});
    EXPECT_TRUE(outcome.statuses.empty()) << arguments.size();
    EXPECT_FALSE(outcome.closedByItself);
    EXPECT_TRUE(outcome.yesVisible);
  }
  EXPECT_FALSE(staging::Exists(staging::kLogFile));

  // "go" alone: buttons hidden, label cleared, and the run starts (here with no record at all).
  formrun::Outcome automatic = formrun::Run({"go"}, {Dialog("Information", "&No")});
  ASSERT_FALSE(automatic.statuses.empty());
  EXPECT_EQ(automatic.statuses[0], "");
  EXPECT_EQ(automatic.statuses[1], "Deleting ini file...");
  EXPECT_TRUE(automatic.closedByItself);
}

TEST_F(StartTest, YesThenCancelChangesNothing) {
  series::Layout layout = StageSeries();
  formrun::Outcome outcome = formrun::Run({}, {Press("&Yes"), Dialog("Confirm", "Cancel")});
  EXPECT_TRUE(outcome.allActionsDone);
  EXPECT_THAT(outcome.dialogTexts, ElementsAre("Uninstall?"));
  EXPECT_TRUE(outcome.statuses.empty());
  EXPECT_FALSE(outcome.closedByItself);
  EXPECT_TRUE(outcome.yesVisible);
  EXPECT_TRUE(AllExist(layout.files));
  EXPECT_EQ(GetFileAttributesA(layout.iniFile.c_str()) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(staging::Exists(staging::kLogFile));
}

// Arguments other than the switches and the copy's own "go" change nothing: Yes, Yes runs the
// common start and hands over, and nothing is removed in this process. (The test harness keeps the
// copy from being made, so the hand-over reports that it could not start one.)
TEST_F(StartTest, OtherArgumentsAskAndHandOverNeverRemovingInPlace) {
  const std::vector<std::vector<std::string>> starts = {{"a", "b"}, {"x"}, {"a", "b", "c"}, {"Go"}, {"go", "x"}};
  for (const auto& arguments : starts) {
    SCOPED_TRACE(arguments.front() + " and " + std::to_string(arguments.size() - 1) + " more");
    series::Layout layout = StageSeries();
    formrun::Outcome outcome =
        formrun::Run(arguments, {Press("&Yes"), Dialog("Confirm", "&Yes"), Dialog("Information", "&No")});
    EXPECT_TRUE(outcome.allActionsDone);
    EXPECT_TRUE(outcome.statuses.empty());
    EXPECT_THAT(outcome.dialogTexts, ElementsAre("Uninstall?", reports::kOffer));
    ASSERT_EQ(outcome.errors.size(), 2u);
    EXPECT_EQ(outcome.errors[0].rfind(reports::kCopyNotStarted, 0), 0u) << outcome.errors[0];
    EXPECT_EQ(outcome.errors[1], reports::kEndOfLog);
    EXPECT_TRUE(AllExist(layout.files));
    // The common start ran: the ini file is archive-only now.
    EXPECT_EQ(GetFileAttributesA(layout.iniFile.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(staging::RecordExists());
    series::Unstage(layout);
    staging::RemoveLogFile();
  }
}

TEST_F(StartTest, LogFileHoldsExactlyThisProcessesEntriesWithCrLf) {
  staging::MakeFile(staging::kLogFile, "an earlier process's lines\r\nsecond\r\nthird\r\n");
  // The removal pass, here with no record at all.
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&No")});
  const std::vector<std::string>& expected = reports::kNoRecordLines;
  EXPECT_TRUE(outcome.allActionsDone);
  EXPECT_THAT(outcome.errors, ElementsAreArray(expected));
  EXPECT_THAT(LogFileLines(), ElementsAreArray(expected));
  EXPECT_THAT(outcome.dialogTexts, ElementsAre(reports::kOffer));
  EXPECT_TRUE(outcome.closedByItself);  // "&No" closes
}

// A log file that cannot be written does not end the run, and the list says that the file is missing.
TEST_F(StartTest, UnwritableLogFileDoesNotEndTheRunAndIsToldOnce) {
  for (bool asFolder : {true, false}) {
    std::unique_ptr<staging::HeldOpen> heldExclusively;
    if (asFolder) {
      staging::MakeFolder(staging::kLogFile);  // a folder where the file should be
    } else {
      staging::MakeFile(staging::kLogFile, "an earlier run's line\r\n");
      heldExclusively = std::make_unique<staging::HeldOpen>(staging::kLogFile, 0);
    }
    formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&Yes")});
    EXPECT_TRUE(outcome.allActionsDone);
    std::vector<std::string> expected = reports::kNoRecordLines;
    expected.push_back(reports::kLogNotWritten);
    EXPECT_THAT(outcome.errors, ElementsAreArray(expected)) << asFolder;
    EXPECT_TRUE(outcome.errorListShown);
    heldExclusively.reset();
    if (!asFolder) {
      EXPECT_EQ(staging::ReadFile(staging::kLogFile), "an earlier run's line\r\n");
    }
    staging::RemoveLogFile();
  }
}

class RemovalTest : public StagedTest {};

TEST_F(RemovalTest, EverythingRemovableGoesAndSuccessIsReported) {
  series::Layout layout = StageSeries([](series::Options& o) { o.extraFiles = 12; });
  staging::CreateRecordSubkey("Component");
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "OK")});
  EXPECT_TRUE(outcome.allActionsDone);
  EXPECT_THAT(outcome.statuses, ElementsAreArray(TypicalStatuses(layout)));
  EXPECT_THAT(outcome.dialogTexts, ElementsAre(reports::kSuccess));
  EXPECT_TRUE(outcome.errors.empty());
  EXPECT_TRUE(outcome.closedByItself);
  EXPECT_TRUE(NoneExist(layout.files));
  EXPECT_TRUE(NoneExist({layout.startMenuFolder, layout.appDir, layout.parentDir}));
  EXPECT_FALSE(staging::RecordExists());
  EXPECT_FALSE(staging::Exists(staging::kLogFile));
}

TEST_F(RemovalTest, FileInUseInXtrasKeepsItsFolderChainAndOffersTheErrors) {
  series::Layout layout = StageSeries();
  scenarios::FileInUseInXtras inUse(layout);
  const std::vector<std::string> expected = inUse.LoggedLines();
  {
    formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&Yes")});
    EXPECT_TRUE(outcome.allActionsDone);
    EXPECT_THAT(outcome.dialogTexts, ElementsAre(reports::kOffer));
    EXPECT_THAT(outcome.errors, ElementsAreArray(expected));
    EXPECT_TRUE(outcome.errorListShown);
    EXPECT_FALSE(outcome.yesVisible);
  }
  inUse.Release();
  EXPECT_THAT(LogFileLines(), ElementsAreArray(expected));
  EXPECT_TRUE(staging::Exists(inUse.File()));
  EXPECT_FALSE(staging::Exists(layout.xtrasDir + "SWASTTNG.X32"));
  EXPECT_FALSE(staging::Exists(layout.videosDir));
  // Something stays: so do the record and the program file it names, for a second run.
  EXPECT_TRUE(staging::RecordExists());
  EXPECT_TRUE(staging::Exists(layout.appDir + "UNINST.EXE"));
}

TEST_F(RemovalTest, MissingOrUnusableUninstallStringAbortsBeforeTheProgramFolders) {
  for (const char* stored : {"", "!oops", "UNINST.EXE", "Game1\\UNINST.EXE", "\\Game1\\UNINST.EXE", "\"\" /x"}) {
    series::Layout layout = StageSeries([&](series::Options& o) {
      if (std::string(stored) == "") o.leftOut = {"UninstallString"};
    });
    if (std::string(stored) != "") staging::WriteRecordValue("UninstallString", stored);
    formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&No")});
    EXPECT_THAT(outcome.errors, ElementsAre("Could not read uninstall directory from registry",
                                            "Uninstall aborted at this point", reports::kEndOfLog))
        << stored;
    EXPECT_EQ(outcome.statuses.back(), "Deleting shortcut from desktop...");
    EXPECT_TRUE(outcome.closedByItself);
    EXPECT_TRUE(staging::Exists(layout.appDir + "GAME1.EXE")) << stored;
    EXPECT_TRUE(staging::Exists(layout.videosDir + "intro.avi"));
    EXPECT_FALSE(staging::Exists(layout.iniFile));
    EXPECT_FALSE(staging::Exists(layout.startMenuFolder));
    for (const char* value : {"IniFile", "Shortcuts", "DesktopShortcuts", "DisplayName"})
      EXPECT_TRUE(staging::RecordValueExists(value)) << value;
    staging::DeleteRecord();
    staging::RemoveLogFile();
  }
}

TEST_F(RemovalTest, MissingIniFileStillRemovesTheFolders) {
  series::Layout layout = StageSeries([](series::Options& o) { o.leftOut = {"IniFile"}; });
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&No")});
  EXPECT_THAT(outcome.errors, ElementsAre("Could not read inifile from registry.", "Could not find or delete ini file",
                                          reports::kEndOfLog));
  EXPECT_FALSE(staging::Exists(layout.appDir));
  EXPECT_FALSE(staging::Exists(layout.parentDir));
  EXPECT_FALSE(staging::Exists(layout.startMenuFolder));
  EXPECT_FALSE(staging::RecordExists());
}

// A log file that could not be written for the run's first lines is written whole at the end of the
// list, where it can be by then: it holds exactly the list, and the list tells nothing missing.
TEST_F(RemovalTest, LogFileHeldAtTheStartIsWrittenWholeAtTheEnd) {
  series::Layout layout = StageSeries([](series::Options& o) { o.leftOut = {"IniFile"}; });
  staging::MakeFile(staging::kLogFile, "an earlier run's line\r\n");
  auto held = std::make_unique<staging::HeldOpen>(staging::kLogFile, 0);
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&No")}, [&](const std::string& status) {
    if (status == "Deleting program files...") held.reset();
  });
  const std::vector<std::string> expected = {"Could not read inifile from registry.",
                                             "Could not find or delete ini file", reports::kEndOfLog};
  EXPECT_THAT(outcome.errors, ElementsAreArray(expected));
  EXPECT_THAT(LogFileLines(), ElementsAreArray(expected));
  EXPECT_FALSE(staging::Exists(layout.appDir));
}

TEST_F(RemovalTest, QuotedUninstallStringWithArgumentRemovesTheProgramFolders) {
  series::Layout layout = StageSeries([](series::Options& o) {
    o.quotedUninstallString = true;
    o.uninstallArguments = "/x";
  });
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "OK")});
  EXPECT_THAT(outcome.statuses, ElementsAreArray(TypicalStatuses(layout)));
  EXPECT_TRUE(outcome.errors.empty());
  EXPECT_TRUE(NoneExist(layout.files));
  EXPECT_FALSE(staging::Exists(layout.parentDir));
}

TEST_F(RemovalTest, ReadOnlyDesktopShortcutStaysAndIsReported) {
  series::Layout layout = StageSeries([](series::Options& o) { o.readOnlyShortcut = true; });
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&No")});
  EXPECT_THAT(outcome.errors, ElementsAre("Could not find or delete shortcut on desktop", reports::kEndOfLog));
  EXPECT_TRUE(staging::Exists(layout.desktopShortcut));
  // A read-only shortcut keeps its attributes, so no second run can remove it: the record and the
  // program file it names go, with the rest of the program folders.
  EXPECT_FALSE(staging::RecordExists());
  EXPECT_FALSE(staging::Exists(layout.appDir + "UNINST.EXE"));
  EXPECT_FALSE(staging::Exists(layout.videosDir));
  EXPECT_FALSE(staging::Exists(layout.appDir + "GAME1.EXE"));
}

TEST_F(RemovalTest, NonStringValueEndsTheRunInTheErrorBox) {
  StageSeries();
  staging::WriteRecordBytes("Shortcuts", std::string("\x05\x00\x00\x00", 4), REG_DWORD);
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Uninstall", "OK")});
  EXPECT_TRUE(outcome.allActionsDone);
  EXPECT_THAT(outcome.dialogTexts, ElementsAre("Invalid data type for 'Shortcuts'"));
  EXPECT_EQ(outcome.statuses.back(), "Deleting start menu folder...");
  EXPECT_FALSE(outcome.closedByItself);
  EXPECT_TRUE(staging::RecordExists());
}

// Installs whose folders the series does not own alone: nothing outside the series may go.
TEST_F(RemovalTest, InstallAtADriveRootLeavesTheRootAlone) {
  // Plain files of the root, one read-only: what a purge of C:\ with attributes cleared would take.
  const std::string beside = "C:\\uninstall-tests-unrelated.txt";
  const std::string letter = "C:\\uninstall-tests-letter.txt";
  staging::MakeFile(beside, "user's file");
  staging::MakeFile(letter, "a letter kept read-only", FILE_ATTRIBUTE_READONLY);
  series::Layout layout = StageSeries();
  const std::string appDir = "C:\\TavelinRootGame\\";
  staging::MakeFolder(appDir + "Videos");
  staging::MakeFile(appDir + "GAME1.EXE");
  staging::WriteRecordValue("UninstallString", appDir + "UNINST.EXE");
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&No")});
  EXPECT_THAT(outcome.errors, ElementsAre("Left protected folder C:\\ untouched.", reports::kEndOfLog));
  EXPECT_EQ(staging::ReadFile(beside), "user's file");
  EXPECT_EQ(staging::ReadFile(letter), "a letter kept read-only");
  EXPECT_TRUE(GetFileAttributesA(letter.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(staging::Exists(appDir));
  staging::RemoveTree(beside);
  staging::RemoveTree(letter);
  staging::RemoveTree(appDir);
}

TEST_F(RemovalTest, StartMenuValueNamingTheProgramsFolderLeavesItAlone) {
  char programs[MAX_PATH];
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs)));
  const std::string decoy = std::string(programs) + "\\uninstall-tests-decoy.lnk";
  staging::MakeFile(decoy);
  series::Layout layout = StageSeries();
  staging::WriteRecordValue("Shortcuts", programs);
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&No")});
  EXPECT_THAT(outcome.errors,
              ElementsAre("Left protected folder " + std::string(programs) + "\\ untouched.", reports::kEndOfLog));
  EXPECT_TRUE(staging::Exists(decoy));
  EXPECT_TRUE(staging::Exists(layout.startMenuFolder));  // not named by the record any more
  staging::RemoveTree(decoy);
}

// The purge of one folder, seen through the Start-menu folder (attributes left as they are) and the
// program folder (attributes cleared).
struct PurgeCase {
  const char* name;
  bool programFolder;  // else the Start-menu folder
  void (*prepare)(const std::string& folder);
  std::vector<std::string> stays;                                // names inside the folder
  std::vector<std::string> (*lines)(const std::string& folder);  // expected lines, reports::kEndOfLog aside
};

class PurgeTest : public StagedTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(PurgeTest, LeavesAndLogsExactly) {
  const PurgeCase& c = GetParam();
  series::Layout layout = StageSeries();
  const std::string folder = c.programFolder ? layout.appDir : layout.startMenuFolder + "\\";
  c.prepare(folder);
  std::vector<std::string> expected = c.lines(folder);
  if (c.programFolder && !c.stays.empty()) expected.push_back(Sharing("directory", layout.parentDir));
  if (!expected.empty()) expected.push_back(reports::kEndOfLog);
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", expected.empty() ? "OK" : "&No")});
  EXPECT_THAT(outcome.errors, ElementsAreArray(expected));
  for (const std::string& name : c.stays) EXPECT_TRUE(staging::Exists(folder + name)) << name;
  EXPECT_EQ(staging::Exists(folder), !c.stays.empty());
}

std::vector<std::string> NoLines(const std::string&) { return {}; }

const PurgeCase kPurgeCases[] = {
    {"ReadOnlyFileWithoutClearing",
     false,
     [](const std::string& f) { staging::MakeFile(f + "Locked.lnk", "x", FILE_ATTRIBUTE_READONLY); },
     {"Locked.lnk"},
     [](const std::string& f) -> std::vector<std::string> {
       return {Sharing("file", f + "Locked.lnk"), Sharing("directory", f)};
     }},
    {"ReadOnlyFileWithClearing",
     true,
     [](const std::string& f) { staging::MakeFile(f + "locked.dat", "x", FILE_ATTRIBUTE_READONLY); },
     {},
     NoLines},
    {"HiddenFileStays",
     false,
     [](const std::string& f) { staging::MakeFile(f + "desktop.ini", "x", FILE_ATTRIBUTE_HIDDEN); },
     {"desktop.ini"},
     [](const std::string& f) -> std::vector<std::string> { return {Sharing("directory", f)}; }},
    {"SystemFileStays",
     true,
     [](const std::string& f) { staging::MakeFile(f + "sys.dat", "x", FILE_ATTRIBUTE_SYSTEM); },
     {"sys.dat"},
     [](const std::string& f) -> std::vector<std::string> { return {Sharing("directory", f)}; }},
    {"SubfolderIsNeverEntered",
     false,
     [](const std::string& f) {
       staging::MakeFolder(f + "Extras");
       staging::MakeFile(f + "Extras\\inner.lnk");
     },
     {"Extras\\inner.lnk"},
     [](const std::string& f) -> std::vector<std::string> { return {Sharing("directory", f)}; }},
    {"EmptyFolder",
     false,
     [](const std::string& f) {
       for (const char* name : {"Game 1.lnk", "Game 1 Help.lnk", "Uninstall.lnk"}) DeleteFileA((f + name).c_str());
     },
     {},
     NoLines},
};

INSTANTIATE_TEST_SUITE_P(Cases, PurgeTest, ::testing::ValuesIn(kPurgeCases),
                         [](const ::testing::TestParamInfo<PurgeCase>& info) { return info.param.name; });

TEST_F(RemovalTest, FolderHoldingTheIniFileIsRemovedToo) {
  // The ini file lives in the Start-menu folder, so that folder is also where the working folder
  // would go back to after each purge.
  series::Layout layout = StageSeries();
  const std::string ini = layout.startMenuFolder + "\\tavelin.ini";
  staging::MakeFile(ini, "[Series]", FILE_ATTRIBUTE_READONLY);
  staging::WriteRecordValue("IniFile", ini);
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "OK")});
  EXPECT_TRUE(outcome.errors.empty());
  EXPECT_FALSE(staging::Exists(layout.startMenuFolder));
  EXPECT_FALSE(staging::Exists(layout.appDir));
}

// A text that is no absolute path names nothing: it counts as missing, with the missing value's line.
TEST_F(RemovalTest, FolderTextNamingNothingTouchesNothing) {
  series::Layout layout = StageSeries();
  staging::WriteRecordValue("Shortcuts", "\"" + layout.startMenuFolder);
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&No")});
  EXPECT_THAT(outcome.errors, ElementsAre("Could not read start menu folder from registry", reports::kEndOfLog));
  EXPECT_TRUE(staging::Exists(layout.startMenuFolder + "\\Game 1.lnk"));
  EXPECT_EQ(std::count_if(outcome.statuses.begin(), outcome.statuses.end(),
                          [&](const std::string& s) { return s.find(layout.startMenuFolder) != std::string::npos; }),
            0);
}

}  // namespace
