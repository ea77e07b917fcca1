// The whole two-process uninstall of a series staged where its installer puts it (ini file in the
// Windows folder, Start-menu folder among all users' programs, shortcut on all users' desktop),
// driven from outside by window messages, as a user runs it.
#include <windows.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <sddl.h>
#include <shlobj.h>

#include "driver.h"
#include "links.h"
#include "pending.h"
#include "places.h"
#include "reports.h"
#include "scenarios.h"
#include "series.h"
#include "staging.h"
#include "toolkit/base/Handles.h"
#include "toolkit/window/Gdi.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using places::ShellFolder;
using reports::Sharing;
using staging::Exists;
using staging::kLogFile;
using staging::LogFileLines;
using staging::ReadFile;
using staging::RecordExists;

// Where a 32-bit program runs on 64-bit Windows, its view of HKEY_LOCAL_MACHINE\Software is the
// 32-bit one (Wow6432Node): the staged record must be there, where the program reads it, and not in
// the 64-bit view.
void ExpectRecordInTheViewOfA32BitProgram() {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  auto opens = [](REGSAM view, const std::string& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS) return false;
    const toolkit::UniqueKey held(opened);
    return true;
  };
  EXPECT_TRUE(opens(KEY_WOW64_32KEY, series::kRecordKey));
  if (!wow64) return;
  EXPECT_FALSE(opens(KEY_WOW64_64KEY, series::kRecordKey));
  const std::string redirected =
      std::string(series::kRecordKey).insert(std::string("Software\\").size(), "Wow6432Node\\");
  EXPECT_TRUE(opens(KEY_WOW64_64KEY, redirected)) << redirected;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    copy = places::WindowsFolder() + "\\\\temp\\tmp\\tmpkelbry316.exe";
    copyFoldersBefore = series::CopyFoldersIn(series::WindowsTemp());
    CleanUp();
  }
  void TearDown() override {
    driver::EndLeftoverUninstallers();
    if (staged) series::Unstage(layout);
    for (const std::string& path : unrelated) series::RemoveTree(path);
    CleanUp();
  }
  void CleanUp() {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, series::kRecordKey);
    series::RemoveTree(kLogFile);
    series::RemoveTree(copy);
    for (const std::string& folder : NewCopyFolders()) series::RemoveTree(folder);
  }

  // The copy folders that runs of this test made beneath the Windows folder's Temp.
  std::vector<std::string> NewCopyFolders() const {
    std::vector<std::string> fresh;
    for (const std::string& folder : series::CopyFoldersIn(series::WindowsTemp()))
      if (std::find(copyFoldersBefore.begin(), copyFoldersBefore.end(), folder) == copyFoldersBefore.end())
        fresh.push_back(folder);
    return fresh;
  }
  // Each run made one copy folder, holding the program's copy.
  void ExpectCopies(std::size_t runs) const {
    const std::vector<std::string> fresh = NewCopyFolders();
    EXPECT_EQ(fresh.size(), runs);
    for (const std::string& folder : fresh)
      EXPECT_EQ(ReadFile(folder + "\\tmpkelbry316.exe"), ReadFile(driver::UninstallExe())) << folder;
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
  void Unstage() {
    series::Unstage(layout);
    staged = false;
  }

  // Starts the staged UNINST.EXE as the list of installed programs starts an unquoted value: the
  // program's path as the command line, blanks and all, or `commandLine` where one is given.
  driver::Uninstallation Uninstall(const std::string& reportAnswer, const std::string& commandLine = {}) {
    return UninstallWith(layout.appDir + "UNINST.EXE", reportAnswer, commandLine);
  }
  driver::Uninstallation UninstallWith(const std::string& program, const std::string& reportAnswer,
                                       const std::string& commandLine = {}) {
    driver::Uninstallation run = driver::UninstallAsUser(program, reportAnswer, {}, commandLine);
    EXPECT_TRUE(run.asked);
    EXPECT_TRUE(run.firstEnded);
    EXPECT_TRUE(run.copyRanByItself);
    EXPECT_TRUE(run.copyEnded);
    return run;
  }

  // Starts the staged UNINST.EXE (by `commandLine` where one is given) and expects the success
  // report, the whole series gone and no line logged.
  void ExpectRemovedWithoutALine(const std::string& commandLine = {}) {
    driver::Uninstallation run = Uninstall("OK", commandLine);
    EXPECT_EQ(run.report, reports::kSuccess);
    ExpectWholeSeriesGone();
    EXPECT_FALSE(Exists(kLogFile));
  }

  bool AllThere() const {
    for (const std::string& file : layout.files)
      if (!Exists(file)) return false;
    return RecordExists();
  }

  bool SeriesGone() const {
    for (const std::string& file : layout.files)
      if (Exists(file)) return false;
    return !Exists(layout.appDir) && !Exists(layout.startMenuFolder);
  }

  // Everything the series had, its record too, is gone, and so is the folder above the program folder.
  void ExpectWholeSeriesGone() const {
    EXPECT_TRUE(SeriesGone());
    EXPECT_FALSE(Exists(layout.parentDir));
    EXPECT_FALSE(Exists(layout.iniFile));
    EXPECT_FALSE(Exists(layout.desktopShortcut));
    EXPECT_FALSE(RecordExists());
  }

  series::Layout layout;
  bool staged = false;
  std::string copy;  // where a person might put a copy by hand
  std::vector<std::string> copyFoldersBefore;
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
  EXPECT_FALSE(RecordExists());
  ExpectCopies(1);
}

TEST_F(EndToEnd, SecondUninstallFindsNoRecordAndSaysSo) {
  Stage("C:\\Tav\xE9lin Edu Series E2E\\");
  ASSERT_EQ(Uninstall("OK").report, reports::kSuccess);
  // The user starts the program again (it was copied elsewhere by hand, say).
  const std::string again = "C:\\uninstall-again.exe";
  ASSERT_TRUE(CopyFileA(driver::UninstallExe().c_str(), again.c_str(), FALSE));
  unrelated = {again};
  const bool driveTempThere = Exists("C:\\temp");
  driver::Uninstallation run = driver::UninstallAsUser(again, "&Yes");
  EXPECT_TRUE(run.copyRanByItself);
  EXPECT_EQ(run.report, reports::kOffer);
  const std::vector<std::string>& expected = reports::kNoRecordLines;
  EXPECT_THAT(run.errorList, ElementsAreArray(expected));
  EXPECT_THAT(LogFileLines(), ElementsAreArray(expected));
  // No ini folder: the copy went beneath the Windows folder's Temp, as always, never to drive C's root.
  ExpectCopies(2);
  EXPECT_EQ(Exists("C:\\temp"), driveTempThere);
}

TEST_F(EndToEnd, FileInUseInXtrasIsReportedWithItsFolders) {
  Stage("C:\\Tav\xE9lin Edu Series E2E\\");
  scenarios::FileInUseInXtras inUse(layout);
  driver::Uninstallation run = Uninstall("&Yes");
  inUse.Release();
  EXPECT_EQ(run.report, reports::kOffer);
  EXPECT_THAT(run.errorList, ElementsAreArray(inUse.LoggedLines()));
  EXPECT_THAT(LogFileLines(), ElementsAreArray(inUse.LoggedLines()));
  EXPECT_TRUE(Exists(inUse.File()));
  EXPECT_FALSE(Exists(layout.xtrasDir + "SWASTTNG.X32"));
  EXPECT_FALSE(Exists(layout.iniFile));
}

TEST_F(EndToEnd, MissingUninstallStringTouchesNoProgramFolder) {
  Stage("C:\\Tav\xE9lin Edu Series E2E\\", [](series::Options& o) { o.leftOut = {"UninstallString"}; });
  driver::Uninstallation run = Uninstall("&Yes");
  EXPECT_THAT(run.errorList, ElementsAre("Could not read uninstall directory from registry",
                                         "Uninstall aborted at this point", reports::kEndOfLog));
  EXPECT_TRUE(Exists(layout.appDir + "GAME1.EXE"));
  EXPECT_TRUE(Exists(layout.xtrasDir + "CASTFX.X32"));
  EXPECT_FALSE(Exists(layout.startMenuFolder));
  EXPECT_TRUE(staging::RecordValueExists("DisplayName"));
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
  for (const std::string& path : unrelated) contents.push_back(ReadFile(path));
  Stage("C:\\");  // program folder C:\Game1\, so the folder above it is C:\ itself
  driver::Uninstallation run = Uninstall("&Yes");
  EXPECT_THAT(run.errorList, ElementsAre("Left protected folder C:\\ untouched.", reports::kEndOfLog));
  EXPECT_TRUE(SeriesGone());
  for (std::size_t i = 0; i < unrelated.size(); ++i) {
    EXPECT_TRUE(Exists(unrelated[i])) << unrelated[i];
    EXPECT_EQ(ReadFile(unrelated[i]), contents[i]) << unrelated[i];
  }
}

// The bench itself: where the run asks for a 64-bit Windows (E2E_WINDOWS_BITS=64), the tests run as a
// 32-bit program does there, beside both Program Files folders and the Sysnative alias.
TEST_F(EndToEnd, RunsOnTheWindowsItWasAskedFor) {
  const char* bits = std::getenv("E2E_WINDOWS_BITS");
  if (!bits || std::string(bits) != "64") GTEST_SKIP() << "no 64-bit Windows asked for";
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_TRUE(wow64);
  const std::string windows = places::WindowsFolder();
  for (const std::string& folder : {std::string("C:\\Program Files"), std::string("C:\\Program Files (x86)"),
                                    windows + "\\Sysnative", windows + "\\SysWOW64"})
    EXPECT_TRUE(Exists(folder)) << folder;
  EXPECT_EQ(ShellFolder(CSIDL_PROGRAM_FILES), "C:\\Program Files (x86)");
}

// The list of installed programs passes an unquoted value on verbatim. "C:\Tavélin Edu Series\..."
// splits into two words and "C:\Program Files (x86)\..." into four; the program's own path must
// still be its name, whatever the blanks in it.
TEST_F(EndToEnd, UnquotedValueWithBlanksStartedAsTheSystemStartsIt) {
  std::vector<std::string> roots = {"C:\\Tav\xE9lin Edu Series\\", "C:\\Program Files\\Tav\xE9lin Edu Series\\"};
  const std::string programFiles = ShellFolder(CSIDL_PROGRAM_FILES) + "\\Tav\xE9lin Edu Series\\";
  if (programFiles != roots.back()) roots.push_back(programFiles);  // "Program Files (x86)" on 64-bit Windows
  for (const std::string& root : roots) {
    SCOPED_TRACE(root);
    Stage(root, [](series::Options& o) { o.extraFiles = 12; });
    ExpectRecordInTheViewOfA32BitProgram();
    ExpectRemovedWithoutALine();
    Unstage();
  }
}

// The command line may spell the program's path in another case, or in its short form, as the file
// system reads both.
TEST_F(EndToEnd, CommandLineSpellingTheProgramsPathOtherwise) {
  const std::string root = "C:\\Tav\xE9lin Edu Series\\";
  for (const char* spelling : {"upper case", "short form"}) {
    SCOPED_TRACE(spelling);
    Stage(root);
    const std::string program = layout.appDir + "UNINST.EXE";
    std::string commandLine = program;
    if (std::string(spelling) == "upper case") {
      for (char& c : commandLine)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    } else {
      char shortForm[MAX_PATH] = "";
      ASSERT_GT(GetShortPathNameA(program.c_str(), shortForm, MAX_PATH), 0u);
      commandLine = shortForm;
    }
    ASSERT_NE(commandLine, program);
    ExpectRemovedWithoutALine(commandLine);
    Unstage();
  }
}

// Such a value names the program folder only up to the program's path; the program still finds it,
// and it is started as the system starts that value, argument and all.
TEST_F(EndToEnd, UnquotedValueWithAnArgumentRemovesTheProgramFolder) {
  const std::string root = "C:\\Tav\xE9lin Edu Series\\";
  Stage(root, [&](series::Options& o) { o.uninstallArguments = root + "Game1\\install.log"; });
  ASSERT_EQ(layout.uninstallString,
            "C:\\Tav\xE9lin Edu Series\\Game1\\UNINST.EXE C:\\Tav\xE9lin Edu Series\\Game1\\install.log");
  ExpectRemovedWithoutALine(layout.uninstallString);
}

// A program folder that is not there any more is reported; everything else of the series still goes.
TEST_F(EndToEnd, ProgramFolderThatDoesNotExistIsReported) {
  const std::string root = "C:\\Tav\xE9lin Edu Series\\";
  struct {
    std::string uninstallString;
    std::string removedByHand;  // before the uninstall
    std::string reportedFolder;
    bool folderAboveStays;  // without the program folder nothing shows that the folder above is the series'
  } cases[] = {
      // The rest goes; the folder above is not touched.
      {root + "Game1\\UNINST.EXE", root + "Game1\\", root + "Game1\\", true},
      // The program file is the front ending in its ".exe" name: its folder is reported, whatever follows.
      {root + "Game1\\UNINST.EXE " + root + "Game1\\install.log", root, root + "Game1\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uninstallString);
    Stage(root);
    ASSERT_TRUE(series::RemoveTree(c.removedByHand));
    staging::WriteRecordValue("UninstallString", c.uninstallString);
    driver::Uninstallation run = UninstallWith(driver::UninstallExe(), "&Yes");
    const std::vector<std::string> expected = {"Could not find program folder " + c.reportedFolder, reports::kEndOfLog};
    EXPECT_EQ(run.report, reports::kOffer);
    EXPECT_THAT(run.errorList, ElementsAreArray(expected));
    EXPECT_THAT(LogFileLines(), ElementsAreArray(expected));
    if (c.folderAboveStays) {
      EXPECT_TRUE(SeriesGone());
      EXPECT_TRUE(Exists(layout.parentDir));
      EXPECT_FALSE(Exists(layout.iniFile));
      EXPECT_FALSE(Exists(layout.desktopShortcut));
      EXPECT_FALSE(RecordExists());
    } else {
      ExpectWholeSeriesGone();
    }
    Unstage();
    series::RemoveTree(kLogFile);
  }
}

// With the program folder gone, a front of the value that names some other file in a folder above
// (here "C:\Decoys\Tavelin" gives C:\Decoys\Tavelin.exe), even a true copy of the program, is not
// the program: the program folder is missing, and that folder's files are someone else's.
TEST_F(EndToEnd, MissingProgramFolderIsNeverAFolderAboveHoldingAnotherFile) {
  const std::string decoys = "C:\\Decoys\\";
  const std::string root = decoys + "Tavelin Edu\\";
  const std::string elsewhere = "C:\\Decoys elsewhere\\";
  const std::string program = ReadFile(driver::UninstallExe());
  ASSERT_GT(program.size(), 2u);
  std::string altered = program;
  altered.back() = static_cast<char>(altered.back() ^ 1);
  struct {
    const char* name;
    std::string plantedProgram;  // C:\Decoys\Tavelin.exe; empty: a link to a true copy elsewhere
  } cases[] = {
      {"a small file", "MZ planted"},
      {"the program's size, one byte changed", altered},
      {"a byte copy of the program", program},
      {"a link to a copy of the program", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage(root);
    ASSERT_EQ(layout.uninstallString, root + "Game1\\UNINST.EXE");
    ASSERT_TRUE(series::RemoveTree(layout.appDir));
    std::vector<std::pair<std::string, std::string>> planted = {{decoys + "othergame.sav", "saved game"},
                                                                {decoys + "readme.txt", "another program's"}};
    if (!c.plantedProgram.empty()) planted.push_back({decoys + "Tavelin.exe", c.plantedProgram});
    for (const auto& file : planted) staging::MakeFile(file.first, file.second);
    if (c.plantedProgram.empty()) {
      // Wine 8 shows a Unix link to a file as a plain file, which reads as what it points to.
      const std::string unixDecoys = links::UnixPath(decoys);
      if (unixDecoys.empty()) {  // not under Wine
        Unstage();
        continue;
      }
      ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
      ASSERT_TRUE(CopyFileA(driver::UninstallExe().c_str(), (elsewhere + "copy.exe").c_str(), FALSE));
      ASSERT_TRUE(links::SymbolicLink(elsewhere + "copy.exe", decoys + "Tavelin.exe"));
      planted.push_back({decoys + "Tavelin.exe", program});
    }
    driver::Uninstallation run = UninstallWith(driver::UninstallExe(), "&Yes");
    const std::vector<std::string> expected = {"Could not find program folder " + layout.appDir, reports::kEndOfLog};
    EXPECT_EQ(run.report, reports::kOffer);
    EXPECT_THAT(run.errorList, ElementsAreArray(expected));
    EXPECT_THAT(LogFileLines(), ElementsAreArray(expected));
    for (const auto& file : planted) EXPECT_EQ(ReadFile(file.first), file.second) << file.first;
    EXPECT_TRUE(Exists(layout.parentDir));
    EXPECT_TRUE(SeriesGone());
    EXPECT_FALSE(Exists(layout.iniFile));
    EXPECT_FALSE(Exists(layout.desktopShortcut));
    EXPECT_FALSE(RecordExists());
    Unstage();
    links::RemoveLink(decoys + "Tavelin.exe");
    series::RemoveTree(decoys);
    series::RemoveTree(elsewhere);
    series::RemoveTree(kLogFile);
  }
}

// A byte copy of the program planted at the shortest front of an unquoted value with blanks
// ("C:\Games\Tavelin.exe" for "C:\Games\Tavelin Edu\Game1\UNINST.EXE"), beside files of others, as
// anyone who may add a file to C:\Games could. The system's search for that value starts the plant,
// with the rest of the value as its arguments (one, or three with the argument); the plant is this
// very program, so it asks and hands over like UNINST.EXE, and the copy uninstalls the series from
// the folder the value names. Nothing of C:\Games goes, the plant included; where the program folder
// is missing, it is missing, whatever was planted.
TEST_F(EndToEnd, ByteCopyPlantedAtAShorterFrontChangesNothing) {
  const std::string games = "C:\\Games\\";
  const std::string root = games + "Tavelin Edu\\";
  const std::string plant = games + "Tavelin.exe";
  const std::string program = ReadFile(driver::UninstallExe());
  ASSERT_GT(program.size(), 4096u);
  enum class Start { AsUninstExe, AsTheBuildsProgram, AsTheSearchFindsIt };
  enum class Value { Plain, WithArgument };  // an argument: "C:\Games\Tavelin Edu\Game1\install.log"
  enum class ProgramFolder { There, Gone };
  struct {
    const char* name;
    Value value;
    ProgramFolder programFolder;
    Start start;
  } cases[] = {
      {"plain value, started from UNINST.EXE", Value::Plain, ProgramFolder::There, Start::AsUninstExe},
      {"value with an argument, started as the search finds it", Value::WithArgument, ProgramFolder::There,
       Start::AsTheSearchFindsIt},
      {"plain value, started as the search finds it", Value::Plain, ProgramFolder::There, Start::AsTheSearchFindsIt},
      {"program folder gone, plain value", Value::Plain, ProgramFolder::Gone, Start::AsTheBuildsProgram},
      {"program folder gone, plain value, started as the search finds it", Value::Plain, ProgramFolder::Gone,
       Start::AsTheSearchFindsIt},
      {"program folder gone, value with an argument, started as the search finds it", Value::WithArgument,
       ProgramFolder::Gone, Start::AsTheSearchFindsIt},
  };
  const bool gamesThere = Exists(games);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage(root, [&](series::Options& o) {
      if (c.value == Value::WithArgument) o.uninstallArguments = root + "Game1\\install.log";
    });
    ASSERT_EQ(layout.appDir, root + "Game1\\");
    const std::vector<std::pair<std::string, std::string>> others = {
        {plant, program},
        {games + "readme-other.txt", "another program's readme"},
        {games + "save.dat", "a saved game"},
        {games + "Videos\\trailer.mp4", "another program's trailer"},
        {games + "Xtras\\mod.pak", "another program's mod"}};
    for (const auto& file : others) {
      staging::MakeFolder(file.first.substr(0, file.first.find_last_of('\\')));
      staging::MakeFile(file.first, file.second);
    }
    // The system's search tries the shortest front first: here it finds the plant.
    ASSERT_EQ(layout.uninstallString.substr(0, games.size() + std::string("Tavelin").size()), games + "Tavelin");
    if (c.programFolder == ProgramFolder::Gone) {
      ASSERT_TRUE(series::RemoveTree(layout.appDir));
    }
    const std::string application = c.start == Start::AsUninstExe          ? layout.appDir + "UNINST.EXE"
                                    : c.start == Start::AsTheBuildsProgram ? driver::UninstallExe()
                                                                           : plant;
    driver::Uninstallation run =
        UninstallWith(application, c.programFolder == ProgramFolder::Gone ? "&Yes" : "OK", layout.uninstallString);
    for (const auto& file : others) EXPECT_EQ(ReadFile(file.first), file.second) << file.first;
    if (c.programFolder == ProgramFolder::Gone) {
      const std::vector<std::string> expected = {"Could not find program folder " + layout.appDir, reports::kEndOfLog};
      EXPECT_EQ(run.report, reports::kOffer);
      EXPECT_THAT(run.errorList, ElementsAreArray(expected));
      EXPECT_THAT(LogFileLines(), ElementsAreArray(expected));
      EXPECT_TRUE(SeriesGone());
      EXPECT_TRUE(Exists(layout.parentDir));  // the folder above is left as it is
      EXPECT_FALSE(Exists(layout.iniFile));
      EXPECT_FALSE(Exists(layout.desktopShortcut));
      EXPECT_FALSE(RecordExists());
    } else {
      EXPECT_EQ(run.report, reports::kSuccess);
      ExpectWholeSeriesGone();
      EXPECT_FALSE(Exists(kLogFile));
    }
    Unstage();
    series::RemoveTree(root);
    for (const auto& file : others) series::RemoveTree(file.first);
    series::RemoveTree(games + "Videos");
    series::RemoveTree(games + "Xtras");
    series::RemoveTree(kLogFile);
  }
  if (!gamesThere) series::RemoveTree(games);
}

// One argument other than "go" asks and hands over as a start with none does: the removal runs
// in the copy, never in the process started from the program folder.
TEST_F(EndToEnd, OneArgumentOtherThanGoAsksAndHandsOver) {
  for (const char* argument : {"/x", "Go", "install.log"}) {
    SCOPED_TRACE(argument);
    Stage("C:\\Tav\xE9lin Edu Series E2E\\");
    const std::string program = layout.appDir + "UNINST.EXE";
    driver::Uninstallation run = Uninstall("OK", "\"" + program + "\" " + argument);
    EXPECT_EQ(run.report, reports::kSuccess);
    ExpectWholeSeriesGone();
    Unstage();
  }
  ExpectCopies(3);
}

// A copy that someone starts by hand with "go" has no first process to wait for, even while another
// uninstaller asks its question beside it.
TEST_F(EndToEnd, CopyStartedByHandWithGoWaitsForNothing) {
  Stage("C:\\Tav\xE9lin Edu Series E2E\\");
  series::RemoveTree(copy);
  ASSERT_TRUE(CreateDirectoryA(copy.substr(0, copy.rfind('\\')).c_str(), nullptr) ||
              GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CopyFileA(driver::UninstallExe().c_str(), copy.c_str(), FALSE));
  driver::Process asking(driver::UninstallExe(), "");
  HWND question = driver::WaitForMainWindow(asking.Id());
  ASSERT_TRUE(question);

  driver::Process byHand(copy, "go");
  HWND window = driver::WaitForMainWindow(byHand.Id());
  ASSERT_TRUE(window);
  EXPECT_TRUE(driver::WaitUntilHidden(driver::FindChild(window, "Button", "&Yes")));
  // Well before the 30 s that the copy would give a first process to end.
  std::string report;
  ASSERT_TRUE(driver::Answer("Information", "OK", &report, byHand.Id(), 20000));
  EXPECT_EQ(report, reports::kSuccess);
  EXPECT_TRUE(byHand.WaitForExit());
  ExpectWholeSeriesGone();
  EXPECT_FALSE(Exists(kLogFile));

  EXPECT_TRUE(driver::IsVisible(question));  // the other uninstaller still asks, untouched
  ASSERT_TRUE(driver::ClickButton(question, "&Close"));
  EXPECT_TRUE(asking.WaitForExit());
}

// ---- Started as a deployment tool starts it: the record's value verbatim and a switch, the
// application name given, waited for, its exit code read.

using reports::kAnotherRunning;
using reports::kBadCommandLine;
using reports::kDeclined;
using reports::kFatal;
using reports::kNothingInstalled;
using reports::kPartlyRemoved;
using reports::kRefused;
using reports::kRemoved;

const char kRoot[] = "C:\\Tav\xE9lin Edu Series\\";
const char kRunLog[] = "C:\\uninstall-run.log";

using staging::HeldForDeletion;

class Deployment : public EndToEnd {
 protected:
  void TearDown() override {
    EndToEnd::TearDown();
    series::RemoveTree(kRunLog);
  }

  // UNINST.EXE started with the record's value and the switches; `recordGoneAtEnd` tells whether the
  // record was gone the moment the process ended.
  driver::DeploymentRun Deploy(const std::string& switches, bool* recordGoneAtEnd = nullptr,
                               const std::function<void(const driver::DeploymentRun&)>& whileRunning = {}) {
    const std::string program = layout.appDir + "UNINST.EXE";
    driver::DeploymentRun run = driver::RunAsDeploymentTool(
        program, layout.uninstallString + " " + switches,
        [&] {
          if (recordGoneAtEnd) *recordGoneAtEnd = !RecordExists();
        },
        whileRunning);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.ended);
    WaitForUninstallersToEnd();
    return run;
  }

  // The copy may still be deleting the first process's own file, the last thing of the series.
  static void WaitForUninstallersToEnd() {
    for (DWORD pid : driver::UninstallerProcesses()) {
      const toolkit::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
      if (!process) continue;
      EXPECT_EQ(WaitForSingleObject(process.get(), driver::kPatience), WAIT_OBJECT_0) << pid;
    }
  }

  static bool AnyDialogShown(const driver::DeploymentRun& run) {
    return std::any_of(run.visibleWindows.begin(), run.visibleWindows.end(),
                       [](const std::string& caption) { return caption == "Information" || caption == "Confirm"; });
  }
};

// Wine's null graphics driver (HKCU\Software\Wine\Drivers, Graphics=null) makes windows that nobody
// sees, as for SYSTEM in session 0; the silent runs must end there as anywhere.
TEST_F(Deployment, SilentRunRemovesEverythingAndShowsNoWindow) {
  const struct {
    const char* switches;
    bool quoted;
  } cases[] = {
      {"/S", false},
      {"/VERYSILENT", false},
      {"/verysilent /SUPPRESSMSGBOXES /NORESTART", false},
      {"/s", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    Stage(kRoot, [&](series::Options& o) {
      o.extraFiles = 12;
      o.quotedUninstallString = c.quoted;
    });
    bool recordGoneAtEnd = false;
    driver::DeploymentRun run = Deploy(c.switches, &recordGoneAtEnd);
    EXPECT_EQ(run.exitCode, kRemoved);
    EXPECT_TRUE(recordGoneAtEnd);
    EXPECT_THAT(run.visibleWindows, ::testing::IsEmpty());
    ExpectWholeSeriesGone();
    EXPECT_FALSE(Exists(kLogFile));
    Unstage();
  }
}

// A file in use keeps the record and UNINST.EXE: once it is let go, a second run, silent or
// interactive, finishes the removal and ends with 0.
TEST_F(Deployment, FileInUseKeepsTheRecordAndTheProgramForASecondRun) {
  for (const char* secondRun : {"silent", "interactive"}) {
    SCOPED_TRACE(secondRun);
    Stage(kRoot);
    scenarios::FileInUseInXtras inUse(layout);
    const std::string& held = inUse.File();
    {
      driver::DeploymentRun run = Deploy(std::string("/S \"/LOG=") + kRunLog + "\"");
      EXPECT_EQ(run.exitCode, kPartlyRemoved);
      EXPECT_THAT(run.visibleWindows, ::testing::IsEmpty());
    }
    inUse.Release();
    EXPECT_TRUE(RecordExists());
    EXPECT_TRUE(Exists(layout.appDir + "UNINST.EXE"));
    EXPECT_TRUE(Exists(held));
    EXPECT_FALSE(Exists(layout.iniFile));
    EXPECT_FALSE(Exists(layout.videosDir));
    EXPECT_THAT(LogFileLines(), ElementsAreArray(inUse.LoggedLines()));
    const std::string runLog = ReadFile(kRunLog);
    EXPECT_NE(runLog.find(Sharing("file", held)), std::string::npos) << runLog;
    EXPECT_NE(runLog.find("exit code 32"), std::string::npos) << runLog;

    // The record kept for the second run names what this run removed already.
    series::RemoveTree(kLogFile);
    if (std::string(secondRun) == "silent") {
      bool recordGoneAtEnd = false;
      driver::DeploymentRun again = Deploy("/S", &recordGoneAtEnd);
      EXPECT_EQ(again.exitCode, kRemoved);
      EXPECT_TRUE(recordGoneAtEnd);
    } else {
      // What the first run removed is no failure of the second: it tells the teacher that the
      // uninstall succeeded, and writes no error log.
      bool recordGoneAtEnd = false;
      driver::Uninstallation again =
          driver::UninstallAsUser(layout.appDir + "UNINST.EXE", "OK", [&](const char* state, const std::vector<HWND>&) {
            if (std::string(state) == "first-ended") recordGoneAtEnd = !RecordExists();
          });
      EXPECT_EQ(again.report, reports::kSuccess);
      EXPECT_THAT(again.errorList, ::testing::IsEmpty());
      EXPECT_EQ(again.firstExitCode, kRemoved);
      EXPECT_TRUE(recordGoneAtEnd);
      EXPECT_TRUE(again.copyEnded);
    }
    ExpectWholeSeriesGone();
    EXPECT_FALSE(Exists(kLogFile));
    Unstage();
    series::RemoveTree(kLogFile);
    series::RemoveTree(kRunLog);
  }
}

// The interactive run: the first process ends once the record is gone, with 0, and the list of
// installed programs, which refreshes when the process it started ends, no longer shows the series.
TEST_F(Deployment, InteractiveFirstProcessEndsAfterTheRecordWithTheOutcome) {
  Stage(kRoot, [](series::Options& o) { o.extraFiles = 30; });
  bool recordGoneAtEnd = false;
  driver::Uninstallation run =
      driver::UninstallAsUser(layout.appDir + "UNINST.EXE", "OK", [&](const char* state, const std::vector<HWND>&) {
        if (std::string(state) == "first-ended") recordGoneAtEnd = !RecordExists();
      });
  EXPECT_TRUE(run.firstEnded);
  EXPECT_EQ(run.firstExitCode, kRemoved);
  EXPECT_TRUE(recordGoneAtEnd);
  EXPECT_EQ(run.report, reports::kSuccess);
  EXPECT_TRUE(run.copyEnded);
  ExpectWholeSeriesGone();
}

// A start whose command line the program cannot tell its own path in (here the value names another
// file than the one that runs, as where the volume of the program's drive cannot be read): the words
// of the path are arguments of no meaning, and the start still asks and hands over.
TEST_F(Deployment, StartThatCannotTellItsOwnPathStillAsksAndHandsOver) {
  Stage(kRoot);
  const std::string elsewhere = "C:\\uninstall-elsewhere.exe";
  ASSERT_TRUE(CopyFileA(driver::UninstallExe().c_str(), elsewhere.c_str(), FALSE));
  unrelated = {elsewhere};
  ASSERT_EQ(layout.uninstallString.find(' '), std::string("C:\\Tav\xE9lin").size());  // two words and more
  driver::Uninstallation run = UninstallWith(elsewhere, "OK", layout.uninstallString);
  EXPECT_EQ(run.report, reports::kSuccess);
  EXPECT_EQ(run.firstExitCode, kRemoved);
  ExpectWholeSeriesGone();
}

// The user's Close at the question, or Cancel at the confirmation and then Close: declined.
TEST_F(Deployment, DeclinedAtTheQuestion) {
  Stage(kRoot);
  for (bool confirmationFirst : {false, true}) {
    SCOPED_TRACE(confirmationFirst ? "Cancel, then Close" : "Close");
    driver::Process first(layout.appDir + "UNINST.EXE", driver::Verbatim{layout.uninstallString});
    HWND question = driver::WaitForMainWindow(first.Id());
    ASSERT_TRUE(question);
    if (confirmationFirst) {
      ASSERT_TRUE(driver::ClickButton(question, "&Yes"));
      ASSERT_TRUE(driver::Answer("Confirm", "Cancel", nullptr, first.Id()));
    }
    ASSERT_TRUE(driver::ClickButton(question, "&Close"));
    ASSERT_TRUE(first.WaitForExit());
    EXPECT_EQ(first.ExitCode(), kDeclined);
    EXPECT_TRUE(RecordExists());
    EXPECT_TRUE(AllThere());
  }
}

// Failures a deployment tool must tell apart, each by its code, each without a window.
TEST_F(Deployment, FailuresEndWithTheirCodesAndNoWindow) {
  const std::string elsewhere = "C:\\uninstall-elsewhere.exe";
  ASSERT_TRUE(CopyFileA(driver::UninstallExe().c_str(), elsewhere.c_str(), FALSE));
  unrelated = {elsewhere};

  // No record at all.
  {
    driver::DeploymentRun run = driver::RunAsDeploymentTool(elsewhere, elsewhere + " /S");
    WaitForUninstallersToEnd();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, kNothingInstalled);
    EXPECT_THAT(run.visibleWindows, ::testing::IsEmpty());
  }
  // A value of a wrong type: in the first process's start ("IniFile"), or during the copy's
  // removal ("Shortcuts"); no error box, the record stays.
  for (const char* value : {"IniFile", "Shortcuts"}) {
    SCOPED_TRACE(value);
    Stage(kRoot);
    staging::WriteRecordBytes(value, std::string("\x01\0\0\0", 4), REG_DWORD);
    driver::DeploymentRun run = Deploy("/S");
    EXPECT_EQ(run.exitCode, kFatal);
    EXPECT_THAT(run.visibleWindows, ::testing::IsEmpty());
    EXPECT_TRUE(RecordExists());
    EXPECT_TRUE(Exists(layout.appDir + "UNINST.EXE"));
    Unstage();
  }
  // The Windows folder's Temp held, so that no copy can be made: nothing is removed.
  {
    Stage(kRoot);
    HeldForDeletion busy(series::WindowsTemp());
    ASSERT_TRUE(busy.Held());
    driver::DeploymentRun run = Deploy("/S");
    EXPECT_EQ(run.exitCode, kFatal);
    EXPECT_THAT(run.visibleWindows, ::testing::IsEmpty());
    EXPECT_TRUE(RecordExists());
    EXPECT_TRUE(AllThere());
    Unstage();
  }
  // The record names a folder the series cannot own: the program folder is Program Files itself.
  {
    Stage(kRoot);
    const std::string programFiles = ShellFolder(CSIDL_PROGRAM_FILES) + "\\UNINST.EXE";
    ASSERT_TRUE(CopyFileA(driver::UninstallExe().c_str(), programFiles.c_str(), FALSE));
    unrelated.push_back(programFiles);
    staging::WriteRecordValue("UninstallString", programFiles);
    driver::DeploymentRun run = driver::RunAsDeploymentTool(programFiles, programFiles + " /S");
    WaitForUninstallersToEnd();
    EXPECT_EQ(run.exitCode, kRefused);
    EXPECT_THAT(run.visibleWindows, ::testing::IsEmpty());
    EXPECT_TRUE(RecordExists());
    EXPECT_TRUE(Exists(programFiles));
    // The record is judged whole before its first step: its ini file, Start-menu folder and shortcut
    // stay too.
    EXPECT_TRUE(AllThere());
    Unstage();
  }
  // "/?" asked of a silent run: nothing shown, nothing removed.
  {
    Stage(kRoot);
    driver::DeploymentRun run = Deploy("/S /?");
    EXPECT_EQ(run.exitCode, kBadCommandLine);
    EXPECT_THAT(run.visibleWindows, ::testing::IsEmpty());
    EXPECT_TRUE(AllThere());
    Unstage();
  }
}

// The copy killed at some moment of the removal: the first process ends with a failure code within
// seconds, and a second run removes what is left.
TEST_F(Deployment, CopyKilledDuringTheRemovalGivesAFailureAndASecondRunFinishes) {
  Stage(kRoot);
  staging::MakeFolder("C:\\uninstall-tests\\");
  staging::MakeManyFiles(layout.xtrasDir, 20000);  // so that the removal lasts a while
  DWORD killedAt = 0;
  driver::DeploymentRun run = Deploy("/S", nullptr, [&](const driver::DeploymentRun& first) {
    if (killedAt || Exists(layout.videosDir)) return;  // "Videos" goes first, then "Xtras"
    for (DWORD pid : driver::ChildrenOf(first.firstPid)) {
      const toolkit::UniqueHandle copy(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
      if (!copy) continue;
      TerminateProcess(copy.get(), 9);
      WaitForSingleObject(copy.get(), driver::kPatience);
      killedAt = GetTickCount();
    }
  });
  ASSERT_NE(killedAt, 0u);
  EXPECT_EQ(run.exitCode, kFatal);
  EXPECT_LT(GetTickCount() - killedAt, 10000u);
  EXPECT_TRUE(RecordExists());
  EXPECT_TRUE(Exists(layout.appDir + "UNINST.EXE"));

  bool recordGoneAtEnd = false;
  driver::DeploymentRun again = Deploy("/S", &recordGoneAtEnd);
  EXPECT_EQ(again.exitCode, kRemoved);
  EXPECT_TRUE(recordGoneAtEnd);
  ExpectWholeSeriesGone();
}

// The first process killed during the removal: nothing changes for the copy, which removes the
// whole series, UNINST.EXE too once that process is gone.
TEST_F(Deployment, FirstProcessKilledChangesNothingForTheCopy) {
  Stage(kRoot);
  staging::MakeFolder("C:\\uninstall-tests\\");
  staging::MakeManyFiles(layout.xtrasDir, 20000);  // so that the removal lasts a while
  bool killed = false;
  driver::DeploymentRun run = Deploy("/S", nullptr, [&](const driver::DeploymentRun& first) {
    if (killed || Exists(layout.videosDir)) return;
    const toolkit::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, first.firstPid));
    if (!process) return;
    killed = TerminateProcess(process.get(), 9) != 0;
  });
  ASSERT_TRUE(killed);
  EXPECT_EQ(run.exitCode, 9u);
  ExpectWholeSeriesGone();
}

// Two starts at once (a double double-click, two tools): while one start waits at its question, by
// UNINST.EXE's own name or by a second name of the file, another ends at once with 1618 (another
// installation in progress, which deployment tools retry) and does nothing else; once the first is
// closed, a run removes everything.
TEST_F(Deployment, SecondStartWhileOneRunsEndsWith1618AndDoesNothing) {
  const std::string secondName = "C:\\uninstall-second-name.exe";
  for (bool bySecondName : {false, true}) {
    SCOPED_TRACE(bySecondName ? "by a second name" : "as UNINST.EXE");
    Stage(kRoot);
    const std::string program = layout.appDir + "UNINST.EXE";
    if (bySecondName) {
      ASSERT_TRUE(CreateHardLinkA(secondName.c_str(), program.c_str(), nullptr));
      unrelated = {secondName};
    }
    {
      driver::Process first(bySecondName ? secondName : program, driver::Verbatim{layout.uninstallString});
      HWND question = driver::WaitForMainWindow(first.Id());
      ASSERT_TRUE(question);
      for (const char* switches : {" /S /LOG=", " /LOG="}) {
        SCOPED_TRACE(switches);
        // The running one's window is brought forward: restored where it was minimised.
        ShowWindow(question, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(question));
        driver::DeploymentRun run = driver::RunAsDeploymentTool(program, layout.uninstallString + switches + kRunLog,
                                                                {}, {}, driver::kPatience);
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, kAnotherRunning);
        EXPECT_TRUE(AllThere());
        EXPECT_FALSE(Exists(kLogFile));
        const std::string runLog = ReadFile(kRunLog);
        EXPECT_NE(runLog.find("exit code 1618"), std::string::npos) << runLog;
        EXPECT_EQ(driver::WaitForMainWindow(0, first.Id(), 0), nullptr) << "a second window";
        EXPECT_FALSE(IsIconic(question));
      }
      ASSERT_TRUE(driver::ClickButton(question, "&Close"));
      ASSERT_TRUE(first.WaitForExit());
      EXPECT_EQ(first.ExitCode(), kDeclined);
    }
    bool recordGoneAtEnd = false;
    driver::DeploymentRun again = Deploy("/S", &recordGoneAtEnd);
    EXPECT_EQ(again.exitCode, kRemoved);
    EXPECT_TRUE(recordGoneAtEnd);
    ExpectWholeSeriesGone();
    Unstage();
    series::RemoveTree(secondName);
    series::RemoveTree(kRunLog);
    series::RemoveTree(kLogFile);
  }
}

// The object that tells one run from another cannot be made first by a standard user to block the
// uninstall: one of that name with another owner is ignored.
TEST_F(Deployment, ObjectMadeFirstByAnotherOwnerDoesNotBlockTheUninstall) {
  HANDLE opened = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened));
  const toolkit::UniqueHandle token(opened);
  std::vector<BYTE> user(256);
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token.get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
  char* text = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text));
  const toolkit::UniqueLocal<char> sid(text);
  PSECURITY_DESCRIPTOR made = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      (std::string("O:") + sid.get() + "D:(A;;GA;;;WD)").c_str(), SDDL_REVISION_1, &made, nullptr));
  const toolkit::UniqueLocal<void> descriptor(made);
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.get(), FALSE};
  toolkit::UniqueHandle squatted(CreateMutexA(&attributes, FALSE, "Global\\Tavelin Edu Series Uninstall"));
  ASSERT_TRUE(squatted);
  Stage(kRoot);
  bool recordGoneAtEnd = false;
  driver::DeploymentRun run = Deploy("/S", &recordGoneAtEnd);
  squatted.reset();  // held for the whole run, and no longer
  EXPECT_EQ(run.exitCode, kRemoved);
  EXPECT_TRUE(recordGoneAtEnd);
  ExpectWholeSeriesGone();
}

// ---- Names the code page cannot hold: never a look-alike.

std::wstring W(const std::string& ansi) { return links::Wide(ansi); }

// Whether the system's code page holds the text exactly (no best fit, no default character).
bool CodePageHolds(const std::wstring& text) {
  BOOL usedDefault = FALSE;
  const int length =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &usedDefault);
  return length > 0 && !usedDefault;
}

// Another product's folders, with a program, videos and Xtras of its own.
void StageOtherProduct(const std::wstring& top) {
  for (const wchar_t* folder : {L"Game1\\Videos", L"Game1\\Xtras"}) staging::MakeFoldersW(top + folder);
  links::MakeFileW(top + L"readme.txt", "the other product's readme");
  links::MakeFileW(top + L"Game1\\UNINST.EXE", "the other product's uninstaller");
  links::MakeFileW(top + L"Game1\\GAME.EXE", "the other product's game");
  links::MakeFileW(top + L"Game1\\Videos\\intro.avi", "the other product's video");
  links::MakeFileW(top + L"Game1\\Xtras\\CASTFX.X32", "the other product's Xtra");
}

// A series whose folders the code page cannot hold, started by a deployment tool through the wide
// calls as its record names it, beside another product at the look-alike that Windows' best fit
// would make of its name: where the code page cannot hold the record's folder, nothing is touched
// (13, the record as it was, a line saying which value and why); where it can, the series goes.
// Either way the other product stays byte for byte.
TEST_F(Deployment, FolderValuesTheCodePageCannotHoldNameNothing) {
  std::printf("ANSI code page %u\n", GetACP());
  const std::wstring programFiles = W(ShellFolder(CSIDL_PROGRAM_FILES));
  const struct {
    std::wstring top;        // the series' folder above its program folder
    std::wstring lookAlike;  // another product's folder where best fit would lead; empty: none
  } cases[] = {
      {programFiles + L"\\\u03A9mega Edu\\", programFiles + L"\\Omega Edu\\"},
      {L"C:\\\u0422\u0435\u0441\u0442 Edu\\", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(links::Ansi(c.top));
    staging::RemoveTreeW(c.top);
    if (!c.lookAlike.empty()) staging::RemoveTreeW(c.lookAlike);
    Stage(kRoot);
    // The staged program folders moved below the wide name, and the record pointed there.
    ASSERT_TRUE(MoveFileW(W(layout.parentDir.substr(0, layout.parentDir.size() - 1)).c_str(),
                          c.top.substr(0, c.top.size() - 1).c_str()));
    const std::wstring program = c.top + L"Game1\\UNINST.EXE";
    staging::WriteRecordValueW(L"UninstallString", program);
    if (!c.lookAlike.empty()) StageOtherProduct(c.lookAlike);
    const auto other = c.lookAlike.empty() ? std::map<std::wstring, std::string>() : staging::TreeW(c.lookAlike);
    const auto series = staging::TreeW(c.top);
    const auto record = staging::RecordValuesW();
    ASSERT_EQ(series.count(program), 1u);

    driver::DeploymentRun run = driver::RunAsDeploymentTool(program, program + L" /S");
    EXPECT_TRUE(run.ended);
    WaitForUninstallersToEnd();
    EXPECT_THAT(run.visibleWindows, ::testing::IsEmpty());
    if (!c.lookAlike.empty()) {
      EXPECT_TRUE(staging::TreeW(c.lookAlike) == other) << "the other product changed";
    }
    if (CodePageHolds(c.top)) {
      EXPECT_EQ(run.exitCode, kRemoved);
      EXPECT_FALSE(links::ExistsW(c.top));
      EXPECT_FALSE(RecordExists());
    } else {
      EXPECT_EQ(run.exitCode, kRefused);
      EXPECT_TRUE(staging::TreeW(c.top) == series) << "the series' own folders changed";
      EXPECT_TRUE(staging::RecordValuesW() == record);
      EXPECT_TRUE(Exists(layout.iniFile));
      EXPECT_TRUE(Exists(layout.desktopShortcut));
      EXPECT_TRUE(Exists(layout.startMenuFolder));
      EXPECT_THAT(LogFileLines(),
                  ElementsAre("The registry value UninstallString holds characters outside the system code page: "
                              "nothing it names is touched",
                              "Uninstall aborted at this point", reports::kEndOfLog));
    }
    staging::RemoveTreeW(c.top);
    if (!c.lookAlike.empty()) staging::RemoveTreeW(c.lookAlike);
    series::RemoveTree(kLogFile);
    Unstage();
  }
}

// "/LOG" naming a file by a letter the code page lacks, beside the file its look-alike names: the
// log is not written (the line says so) and the look-alike file stays as it was; the removal itself
// goes on as for any log it cannot write.
TEST_F(Deployment, LogPathTheCodePageCannotHoldIsNotWritten) {
  Stage(kRoot);
  const std::string logs = places::WindowsFolder() + "\\Logs";
  staging::MakeFolder(logs);
  const std::string lookAlike = logs + "\\O.log";
  staging::MakeFile(lookAlike, "another program's log");
  unrelated = {lookAlike};
  const std::wstring logPath = W(logs) + L"\\\u03A9.log";
  ASSERT_FALSE(CodePageHolds(logPath));
  driver::DeploymentRun run =
      driver::RunAsDeploymentTool(W(layout.appDir) + L"UNINST.EXE", W(layout.uninstallString) + L" /S /LOG=" + logPath);
  EXPECT_TRUE(run.ended);
  WaitForUninstallersToEnd();
  EXPECT_EQ(run.exitCode, kRemoved);
  ExpectWholeSeriesGone();
  EXPECT_EQ(ReadFile(lookAlike), "another program's log");
  EXPECT_FALSE(links::ExistsW(logPath));
  EXPECT_FALSE(Exists(logs + "\\?.log"));
  EXPECT_THAT(LogFileLines(), ElementsAre("Could not write the log file " + logs + "\\?.log", reports::kEndOfLog));
}

// The program file held by another process without delete sharing (anyone who may read UNINST.EXE
// can do that, an antivirus scan does): the copy knows before it tells the first process that the
// file cannot go once that process ends, so the record stays exactly as it was (names and texts
// outside the code page, every type) and the code is 32; the logs name UNINST.EXE and why. Once
// the file is let go, a second run removes everything.
TEST_F(Deployment, ProgramFileHeldByAReaderKeepsTheRecordAsItWas) {
  Stage(kRoot);
  staging::WriteValuesOfEveryTypeOutsideTheCodePage();
  const auto staged = staging::RecordValuesW();
  ASSERT_EQ(staged.size(), 13u);
  const std::string program = layout.appDir + "UNINST.EXE";
  {
    staging::HeldOpen scan(program);  // readers only, no delete sharing
    driver::DeploymentRun run = Deploy("/S /LOG=" + std::string(kRunLog));
    EXPECT_EQ(run.exitCode, kPartlyRemoved);
    EXPECT_TRUE(Exists(program));
    // Every value as it was, and the program's own, which names what the run had removed: the next
    // run reports nothing for them.
    auto now = staging::RecordValuesW();
    EXPECT_EQ(now.erase(L"RemovedByUninstall"), 1u);
    EXPECT_TRUE(now == staged);
    EXPECT_THAT(LogFileLines(), ElementsAre(Sharing("file", program), Sharing("directory", layout.appDir),
                                            Sharing("directory", layout.parentDir), reports::kEndOfLog));
    const std::string runLog = ReadFile(kRunLog);
    EXPECT_NE(runLog.find("exit code 32"), std::string::npos) << runLog;
    EXPECT_NE(runLog.find(Sharing("file", program)), std::string::npos) << runLog;
    EXPECT_NE(runLog.find("held by another process that does not share its deletion"), std::string::npos) << runLog;
  }
  series::RemoveTree(kLogFile);
  bool recordGoneAtEnd = false;
  driver::DeploymentRun again = Deploy("/S", &recordGoneAtEnd);
  EXPECT_EQ(again.exitCode, kRemoved);
  EXPECT_TRUE(recordGoneAtEnd);
  ExpectWholeSeriesGone();
  EXPECT_FALSE(RecordExists());
}

// "/SILENT": the progress window only, no question and no dialog.
TEST_F(Deployment, ProgressOnlyShowsTheWindowButAsksNothing) {
  Stage(kRoot, [](series::Options& o) { o.extraFiles = 12; });
  bool recordGoneAtEnd = false;
  driver::DeploymentRun run = Deploy("/SILENT", &recordGoneAtEnd);
  EXPECT_EQ(run.exitCode, kRemoved);
  EXPECT_TRUE(recordGoneAtEnd);
  EXPECT_THAT(run.visibleWindows, Contains("Uninstall"));
  EXPECT_FALSE(AnyDialogShown(run));
  ExpectWholeSeriesGone();
}

// The log of the whole run, success included; never written through a link or over anything but
// a plain file; where it cannot be written, c:\_pr_errLog.txt says so and the code stays 0.
TEST_F(Deployment, LogOfTheWholeRun) {
  Stage(kRoot);
  driver::DeploymentRun run = Deploy(std::string("/S /LOG=") + kRunLog);
  EXPECT_EQ(run.exitCode, kRemoved);
  ExpectWholeSeriesGone();
  EXPECT_FALSE(Exists(kLogFile));
  const std::string log = ReadFile(kRunLog);
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD length = sizeof computer;
  ASSERT_TRUE(GetComputerNameA(computer, &length));
  for (const std::string& part : {std::string("Tav\xE9lin Edu Series, "), std::string(", computer ") + computer,
                                  std::string("Deleting ini file"), std::string("files deleted in ") + layout.xtrasDir,
                                  std::string("Deleting registry entries"), std::string("exit code 0")})
    EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
  Unstage();

  // Where the name is a link or a folder, nothing is written there.
  const std::string target = "C:\\uninstall-log-target.txt";
  const std::string folder = "C:\\uninstall-log-folder";
  for (const char* kind : {"link", "folder"}) {
    SCOPED_TRACE(kind);
    Stage(kRoot);
    std::string logPath;
    series::RemoveTree(kRunLog);
    if (std::string(kind) == "link") {
      if (links::UnixPath(target).empty()) continue;  // not under Wine
      staging::MakeFile(target, "someone else's");
      ASSERT_TRUE(links::SymbolicLink(target, kRunLog));
      logPath = kRunLog;
    } else {
      staging::MakeFolder(folder);
      logPath = folder;
    }
    driver::DeploymentRun failed = Deploy("/S /LOG=" + logPath);
    EXPECT_EQ(failed.exitCode, kRemoved);
    ExpectWholeSeriesGone();
    EXPECT_THAT(LogFileLines(), ElementsAre("Could not write the log file " + logPath, reports::kEndOfLog));
    if (std::string(kind) == "link") {
      EXPECT_EQ(ReadFile(target), "someone else's");
      links::RemoveLink(kRunLog);
      series::RemoveTree(target);
    } else {
      series::RemoveTree(folder);
    }
    series::RemoveTree(kLogFile);
    Unstage();
  }
}

// A run log asked for through a linked folder is not written, and nothing of it is made where the
// link leads.
TEST_F(Deployment, RunLogThroughALinkedFolderLeavesNothingWhereItLeads) {
  const std::string target = "C:\\uninstall-log-link-target";
  const std::string linked = "C:\\uninstall-log-linked";
  if (links::UnixPath("C:\\").empty()) GTEST_SKIP() << "not under Wine";
  staging::MakeFolder(target);
  unrelated = {target};
  ASSERT_TRUE(links::SymbolicLink(target, linked));
  Stage(kRoot);
  const std::string logPath = linked + "\\run.log";
  driver::DeploymentRun run = Deploy("/S /LOG=" + logPath);
  links::RemoveLink(linked);
  EXPECT_EQ(run.exitCode, kRemoved);
  ExpectWholeSeriesGone();
  EXPECT_THAT(LogFileLines(), ElementsAre("Could not write the log file " + logPath, reports::kEndOfLog));
  EXPECT_FALSE(Exists(target + "\\run.log"));
}

// A run log asked for inside the folders the removal purges is not written, as any log that cannot
// be: it would hold them open, and the series would stay for ever.
TEST_F(Deployment, RunLogInsideTheSeriesFoldersIsNotWritten) {
  const struct {
    const char* where;
    std::string series::Layout::*folder;
    const char* separator;
  } cases[] = {
      {"folder above the program folder", &series::Layout::parentDir, ""},
      {"program folder", &series::Layout::appDir, ""},
      {"Start-menu folder", &series::Layout::startMenuFolder, "\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Stage(kRoot);
    const std::string logPath = layout.*c.folder + c.separator + "uninstall.log";
    bool recordGoneAtEnd = false;
    driver::DeploymentRun run = Deploy("\"/LOG=" + logPath + "\" /S", &recordGoneAtEnd);
    EXPECT_EQ(run.exitCode, kRemoved);
    EXPECT_TRUE(recordGoneAtEnd);
    ExpectWholeSeriesGone();
    EXPECT_FALSE(Exists(logPath));
    EXPECT_THAT(LogFileLines(), ElementsAre("Could not write the log file " + logPath, reports::kEndOfLog));
    series::RemoveTree(kLogFile);
    Unstage();
  }
}

// "/?": the usage text for a person, and nothing else; its code is never the one of a removal.
TEST_F(Deployment, UsageTextAndNothingElse) {
  Stage(kRoot);
  driver::Process first(layout.appDir + "UNINST.EXE", driver::Verbatim{layout.uninstallString + " /?"});
  HWND dialog = driver::WaitForDialog("Information", first.Id());
  ASSERT_TRUE(dialog);
  // As a person reads it: each switch and each exit code starts a line of its own, and no line is
  // wider than the dialog's text box, which would wrap it inside a switch or a code's meaning.
  HWND box = nullptr;
  for (HWND child = FindWindowExA(dialog, nullptr, "Static", nullptr); child && !box;
       child = FindWindowExA(dialog, child, "Static", nullptr))
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) box = child;
  ASSERT_TRUE(box);
  const std::string text = driver::Text(box);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find("\r\n", at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  const auto startsALine = [&lines](const std::string& front) {
    return std::any_of(lines.begin(), lines.end(),
                       [&front](const std::string& line) { return line.rfind(front, 0) == 0; });
  };
  for (const char* front : {"/S, /VERYSILENT:", "/SILENT:", "/LOG=path:", "/PLAN, /WHATIF:", "/SUPPRESSMSGBOXES:",
                            "/NORESTART:", "0 ", "32 ", "13 ", "1602 ", "1603 ", "1605 ", "1639 "})
    EXPECT_TRUE(startsALine(front)) << front << " in\n" << text;
  RECT client = {};
  GetClientRect(box, &client);
  {
    // The dialog's font is the stock one, the same object in every process.
    const toolkit::WindowDC dc(box);
    const toolkit::SelectedObject font(dc.Get(), GetStockObject(DEFAULT_GUI_FONT));
    // The opening sentence may wrap, as prose does.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      RECT needed = {0, 0, 0, 0};
      DrawTextA(dc.Get(), line.c_str(), -1, &needed, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      EXPECT_LE(needed.right, client.right) << line;
    }
  }
  ASSERT_TRUE(driver::ClickButton(dialog, "OK"));
  ASSERT_TRUE(first.WaitForExit());
  EXPECT_EQ(first.ExitCode(), kBadCommandLine);
  EXPECT_TRUE(AllThere());
}

// "/?" with any silent switch, the progress-only one included: nobody may be watching, so nothing
// is shown, nothing removed, and the run ends at once.
TEST_F(Deployment, UsageAskedOfASilentRunShowsNothing) {
  Stage(kRoot);
  for (const char* switches : {"/SILENT /?", "/? /silent", "/VERYSILENT /?", "/S /?"}) {
    SCOPED_TRACE(switches);
    driver::DeploymentRun run = Deploy(switches);
    EXPECT_EQ(run.exitCode, kBadCommandLine);
    EXPECT_THAT(run.visibleWindows, ::testing::IsEmpty());
    EXPECT_TRUE(AllThere());
  }
}

// A relative log path is taken from the folder the process was started in, not from the folder
// the copy runs in, on every face: the window (asked, then the copy's report answered), the
// progress-only window and both silent switches.
TEST_F(Deployment, RelativeLogPathIsTakenFromTheStartingFolder) {
  const std::string startedIn = "C:\\uninstall-tests-started-in";
  const std::string name = "relative-run.log";
  staging::MakeFolder(startedIn);
  unrelated = {startedIn, "C:\\" + name};
  for (const char* face : {"", "/SILENT", "/S", "/VERYSILENT"}) {
    SCOPED_TRACE(*face ? face : "no switch");
    Stage(kRoot);
    char before[MAX_PATH] = "";
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(startedIn.c_str()));  // the program inherits it as its start folder
    const std::string switches = (*face ? std::string(face) + " " : std::string()) + "/LOG=" + name;
    DWORD exitCode = STILL_ACTIVE;
    if (*face) {
      exitCode = Deploy(switches).exitCode;
    } else {
      const driver::Uninstallation run =
          driver::UninstallAsUser(layout.appDir + "UNINST.EXE", "OK", {}, layout.uninstallString + " " + switches);
      EXPECT_EQ(run.report, reports::kSuccess);
      EXPECT_TRUE(run.copyEnded);
      exitCode = run.firstExitCode;
      WaitForUninstallersToEnd();
    }
    SetCurrentDirectoryA(before);
    EXPECT_EQ(exitCode, kRemoved);
    ExpectWholeSeriesGone();
    const std::string log = ReadFile(startedIn + "\\" + name);
    EXPECT_NE(log.find("exit code 0"), std::string::npos) << log;
    EXPECT_FALSE(Exists("C:\\" + name));
    EXPECT_FALSE(Exists(places::WindowsFolder() + "\\" + name));
    series::RemoveTree(startedIn + "\\" + name);
    Unstage();
  }
}

// ---- What a retry can do: each ending tells it.

const char kNoRetry[] = "stays, no retry can remove it: ";
const char kRetry[] = "stays, a retry can finish it: ";

// Whether a line of the log holds both texts, the first before the second.
bool HasLineWith(const std::string& log, const std::string& first, const std::string& second) {
  std::string::size_type begin = 0;
  while (begin < log.size()) {
    std::string::size_type end = log.find("\r\n", begin);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(begin, end - begin);
    const std::string::size_type at = line.find(first);
    if (at != std::string::npos && line.find(second, at + first.size()) != std::string::npos) return true;
    begin = end + 2;
  }
  return false;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// Each of what no second run can remove, alone: the run ends with 0, the record and UNINST.EXE go,
// and the run's log names what stays, as what no retry can remove.
TEST_F(Deployment, WhatNoRetryCanRemoveEndsWithZeroAndIsNamed) {
  enum class Left {
    HiddenFile,
    SystemFileInVideos,
    SavesFolder,
    ReadOnlyStartMenuShortcut,
    ReadOnlyDesktopShortcut,
    OtherProgramAbove,
    ShortcutWithSecondName,
    LinkedVideos,
  };
  const struct {
    const char* name;
    Left left;
  } cases[] = {
      {"a hidden system file in the program folder", Left::HiddenFile},
      {"a hidden system file in Videos", Left::SystemFileInVideos},
      {"a folder the game made", Left::SavesFolder},
      {"a read-only Start-menu shortcut", Left::ReadOnlyStartMenuShortcut},
      {"a read-only desktop shortcut", Left::ReadOnlyDesktopShortcut},
      {"another program's folder in the folder above", Left::OtherProgramAbove},
      {"a desktop shortcut with a second name", Left::ShortcutWithSecondName},
      {"Videos as a link to a folder elsewhere", Left::LinkedVideos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage(kRoot, [&](series::Options& o) { o.readOnlyShortcut = c.left == Left::ReadOnlyDesktopShortcut; });
    std::string kept;   // what stays, as it was staged
    std::string named;  // what the log names as staying
    switch (c.left) {
      case Left::HiddenFile:
        kept = named = layout.appDir + "Thumbs.db";
        staging::MakeFile(kept, "thumbnails", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        break;
      case Left::SystemFileInVideos:
        kept = named = layout.videosDir + "desktop.ini";
        staging::MakeFile(kept, "[.ShellClassInfo]", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        break;
      case Left::SavesFolder:
        staging::MakeFolder(layout.appDir + "Saves");
        kept = layout.appDir + "Saves\\slot1.sav";
        named = layout.appDir + "Saves\\";
        staging::MakeFile(kept, "a player's save");
        break;
      case Left::ReadOnlyStartMenuShortcut:
        kept = named = layout.startMenuFolder + "\\Locked.lnk";
        staging::MakeFile(kept, "shortcut", FILE_ATTRIBUTE_READONLY);
        break;
      case Left::ReadOnlyDesktopShortcut:
        kept = named = layout.desktopShortcut;
        break;
      case Left::OtherProgramAbove:
        staging::MakeFolder(layout.parentDir + "OtherProgram");
        kept = layout.parentDir + "OtherProgram\\keep.txt";
        named = layout.parentDir;
        staging::MakeFile(kept, "another program's");
        unrelated = {layout.parentDir + "OtherProgram", layout.parentDir};
        break;
      case Left::ShortcutWithSecondName: {
        const std::string secondName = places::WindowsFolder() + "\\temp\\uninstall-second-name.lnk";
        ASSERT_TRUE(CreateHardLinkA(secondName.c_str(), layout.desktopShortcut.c_str(), nullptr));
        kept = named = layout.desktopShortcut;
        unrelated = {secondName};
        break;
      }
      case Left::LinkedVideos: {
        const std::string elsewhere = "C:\\uninstall-tests-elsewhere";
        staging::MakeFolder(elsewhere);
        kept = elsewhere + "\\holiday.avi";
        staging::MakeFile(kept, "someone's holiday");
        ASSERT_TRUE(staging::RemoveTree(layout.videosDir));
        ASSERT_TRUE(links::SymbolicLink(elsewhere, layout.videosDir.substr(0, layout.videosDir.size() - 1)));
        named = layout.videosDir;
        unrelated = {elsewhere};
        break;
      }
    }
    const std::string keptContent = ReadFile(kept);
    // The plan first: it predicts 0 and names what stays as what no retry can remove.
    EXPECT_EQ(Deploy(std::string("/PLAN /S /LOG=") + kRunLog).exitCode, kRemoved);
    EXPECT_TRUE(RecordExists());
    EXPECT_TRUE(Exists(layout.appDir + "UNINST.EXE"));
    const std::string plan = ReadFile(kRunLog);
    EXPECT_TRUE(HasLineWith(plan, named, "no retry can remove it: ")) << plan;
    EXPECT_EQ(plan.find("a retry can finish it"), std::string::npos) << plan;
    series::RemoveTree(kRunLog);
    bool recordGoneAtEnd = false;
    driver::DeploymentRun run = Deploy(std::string("/S /LOG=") + kRunLog, &recordGoneAtEnd);
    EXPECT_EQ(run.exitCode, kRemoved);
    EXPECT_TRUE(recordGoneAtEnd);
    EXPECT_FALSE(RecordExists());
    EXPECT_FALSE(Exists(layout.appDir + "UNINST.EXE"));
    EXPECT_FALSE(Exists(layout.iniFile));
    EXPECT_EQ(ReadFile(kept), keptContent);
    const std::string runLog = ReadFile(kRunLog);
    EXPECT_NE(runLog.find(kNoRetry + named + ": "), std::string::npos) << runLog;
    EXPECT_EQ(runLog.find(kRetry), std::string::npos) << runLog;
    EXPECT_NE(runLog.find("exit code 0"), std::string::npos) << runLog;
    SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (c.left == Left::LinkedVideos) links::RemoveLink(layout.videosDir.substr(0, layout.videosDir.size() - 1));
    Unstage();
    for (const std::string& path : unrelated) series::RemoveTree(path);
    unrelated.clear();
    series::RemoveTree(kRunLog);
    series::RemoveTree(kLogFile);
  }
}

// One of each kind: the file in use keeps the record and UNINST.EXE (32); once it is free, the next
// run removes the rest and ends with 0, and the folder the game made stays.
TEST_F(Deployment, OneOfEachKindKeepsTheRecordForASecondRunThatEndsWithZero) {
  Stage(kRoot);
  staging::MakeFolder(layout.appDir + "Saves");
  const std::string save = layout.appDir + "Saves\\slot1.sav";
  staging::MakeFile(save, "a player's save");
  const std::string held = layout.xtrasDir + "CASTFX.X32";
  {
    staging::HeldOpen inUse(held);
    // The plan predicts 32, naming each kind.
    EXPECT_EQ(Deploy(std::string("/PLAN /S /LOG=") + kRunLog).exitCode, kPartlyRemoved);
    const std::string plan = ReadFile(kRunLog);
    EXPECT_TRUE(HasLineWith(plan, held, "(a retry can finish it: in use by another process)")) << plan;
    EXPECT_TRUE(HasLineWith(plan, layout.appDir + "Saves\\", "(no retry can remove it: ")) << plan;
    series::RemoveTree(kRunLog);
    std::string logAtEnd;
    driver::DeploymentRun run =
        driver::RunAsDeploymentTool(layout.appDir + "UNINST.EXE", layout.uninstallString + " /S /LOG=" + kRunLog,
                                    [&] { logAtEnd = ReadFile(kRunLog); });
    WaitForUninstallersToEnd();
    EXPECT_EQ(run.exitCode, kPartlyRemoved);
    EXPECT_NE(logAtEnd.find("exit code 32"), std::string::npos) << logAtEnd;
  }
  EXPECT_TRUE(RecordExists());
  EXPECT_TRUE(Exists(layout.appDir + "UNINST.EXE"));
  const std::string runLog = ReadFile(kRunLog);
  EXPECT_NE(runLog.find(kRetry + held + ": in use by another process"), std::string::npos) << runLog;
  EXPECT_NE(runLog.find(kNoRetry + layout.appDir + "Saves\\: "), std::string::npos) << runLog;
  EXPECT_NE(runLog.find("Keeping the install record: " + held), std::string::npos) << runLog;
  EXPECT_NE(runLog.find("exit code 32"), std::string::npos) << runLog;

  bool recordGoneAtEnd = false;
  driver::DeploymentRun again = Deploy(std::string("/S /LOG=") + kRunLog, &recordGoneAtEnd);
  EXPECT_EQ(again.exitCode, kRemoved);
  EXPECT_TRUE(recordGoneAtEnd);
  EXPECT_FALSE(RecordExists());
  EXPECT_FALSE(Exists(layout.appDir + "UNINST.EXE"));
  EXPECT_FALSE(Exists(layout.xtrasDir));
  EXPECT_EQ(ReadFile(save), "a player's save");
  // What the first run removed is no failure of the second.
  EXPECT_EQ(ReadFile(kRunLog).find("Could not find or delete"), std::string::npos) << ReadFile(kRunLog);
}

// A tool that runs the uninstaller in a job that ends every process in it once the tool closes it:
// where the job allows it, the copy is started outside it, and closing the job at the moment the
// process ends leaves nothing. Where the job forbids it, the copy stays inside.
TEST_F(Deployment, CopyLeavesAKillOnCloseJobThatAllowsIt) {
  for (bool allowsBreakaway : {true, false}) {
    SCOPED_TRACE(allowsBreakaway ? "breakaway allowed" : "breakaway forbidden");
    Stage(kRoot);
    toolkit::UniqueHandle job(CreateJobObjectA(nullptr, nullptr));
    ASSERT_TRUE(job);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | (allowsBreakaway ? JOB_OBJECT_LIMIT_BREAKAWAY_OK : 0);
    ASSERT_TRUE(SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits));
    const std::string program = layout.appDir + "UNINST.EXE";
    std::string commandLine = layout.uninstallString + " /S";
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(CreateProcessA(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               nullptr, &startup, &started));
    const links::StartedProcess first(started);
    if (!AssignProcessToJobObject(job.get(), first.process.get())) {
      TerminateProcess(first.process.get(), 1);  // never let it run outside the job
      FAIL() << "the program could not be put in the job";
    }
    ResumeThread(first.thread.get());
    int copiesSeen = 0, copiesInTheJob = 0;
    for (DWORD waited = 0;
         WaitForSingleObject(first.process.get(), 5) == WAIT_TIMEOUT && waited < 10 * driver::kPatience; waited += 5) {
      for (DWORD pid : driver::ChildrenOf(first.id)) {
        const toolkit::UniqueHandle copy(OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid));
        if (!copy) continue;
        BOOL inJob = FALSE;
        if (IsProcessInJob(copy.get(), job.get(), &inJob)) {
          ++copiesSeen;
          if (inJob) ++copiesInTheJob;
        }
      }
    }
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(first.process.get(), &code);
    EXPECT_EQ(code, kRemoved);
    if (allowsBreakaway) {
      job.reset();  // ends whatever is still in the job, at the moment the process ended
      WaitForUninstallersToEnd();
      EXPECT_GT(copiesSeen, 0);
      EXPECT_EQ(copiesInTheJob, 0);
      ExpectWholeSeriesGone();
    } else {
      WaitForUninstallersToEnd();
      job.reset();
      EXPECT_GT(copiesSeen, 0);
      EXPECT_EQ(copiesInTheJob, copiesSeen);
      ExpectWholeSeriesGone();
    }
    Unstage();
  }
}

// The run's log, read the moment the process ends, holds the outcome and the exit code already;
// what the copy does after (the program file and its folders) comes after them.
TEST_F(Deployment, RunLogHoldsTheOutcomeWhenTheProcessEnds) {
  Stage(kRoot);
  std::string atEnd;
  const std::string program = layout.appDir + "UNINST.EXE";
  driver::DeploymentRun run = driver::RunAsDeploymentTool(program, layout.uninstallString + " /S /LOG=" + kRunLog,
                                                          [&] { atEnd = ReadFile(kRunLog); });
  WaitForUninstallersToEnd();
  EXPECT_EQ(run.exitCode, kRemoved);
  EXPECT_NE(atEnd.find("Outcome: removed: nothing of the series remains; exit code 0"), std::string::npos) << atEnd;
  const std::string log = ReadFile(kRunLog);
  const std::string::size_type outcome = log.find("exit code 0");
  const std::string::size_type finishing = log.find("Deleting the program file and the folders that hold it");
  EXPECT_NE(outcome, std::string::npos) << log;
  EXPECT_NE(finishing, std::string::npos) << log;
  EXPECT_LT(outcome, finishing) << log;
  // Who ran what, and where the log is.
  for (const std::string& part :
       {std::string("Log file: ") + kRunLog, std::string("Program: Uninstall 1.0.0"), std::string("account "),
        "Started as: " + layout.uninstallString + " /S /LOG=" + kRunLog, std::string("Command line: "),
        std::string("  deleted: ") + layout.iniFile, std::string("  deleted: ") + layout.desktopShortcut})
    EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
  ExpectWholeSeriesGone();
}

std::vector<std::string> DatedLogsIn(const std::string& folder) {
  std::vector<std::string> found;
  WIN32_FIND_DATAA entry;
  const toolkit::UniqueFind search(FindFirstFileA((folder + "Uninstall-*.log").c_str(), &entry));
  if (!search) return found;
  do found.push_back(folder + entry.cFileName);
  while (FindNextFileA(search.get(), &entry));
  return found;
}

// A bare "/LOG", as other uninstallers take it: a log with a dated name in the temporary folder,
// which says where it is in its first line; written for a declined run too.
TEST_F(Deployment, BareLogWritesADatedLogInTheTemporaryFolder) {
  char temp[MAX_PATH] = "";
  ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
  for (const std::string& old : DatedLogsIn(temp)) series::RemoveTree(old);
  Stage(kRoot);
  // Declined at the question.
  {
    driver::Process first(layout.appDir + "UNINST.EXE", driver::Verbatim{layout.uninstallString + " /LOG"});
    HWND question = driver::WaitForMainWindow(first.Id());
    ASSERT_TRUE(question);
    ASSERT_TRUE(driver::ClickButton(question, "&Close"));
    ASSERT_TRUE(first.WaitForExit());
    EXPECT_EQ(first.ExitCode(), kDeclined);
    const std::vector<std::string> logs = DatedLogsIn(temp);
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = ReadFile(logs[0]);
    EXPECT_EQ(log.substr(0, log.find("\r\n")), "Log file: " + logs[0]);
    EXPECT_NE(log.find("exit code 1602"), std::string::npos) << log;
    series::RemoveTree(logs[0]);
    EXPECT_TRUE(AllThere());
  }
  // Silent.
  driver::DeploymentRun run = Deploy("/S /LOG");
  EXPECT_EQ(run.exitCode, kRemoved);
  ExpectWholeSeriesGone();
  const std::vector<std::string> logs = DatedLogsIn(temp);
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = ReadFile(logs[0]);
  EXPECT_EQ(log.substr(0, log.find("\r\n")), "Log file: " + logs[0]);
  EXPECT_NE(log.find("exit code 0"), std::string::npos) << log;
  series::RemoveTree(logs[0]);
}

// Wine's graphics driver set to null for the user, for the time of a test (as it was before,
// afterwards).
class NullGraphics {
 public:
  NullGraphics() {
    HKEY created = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Drivers", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                    nullptr);
    key_.reset(created);
    DWORD size = sizeof before_ - 1;
    had_ = RegQueryValueExA(key_.get(), "Graphics", nullptr, nullptr, reinterpret_cast<BYTE*>(before_), &size) ==
           ERROR_SUCCESS;
    RegSetValueExA(key_.get(), "Graphics", 0, REG_SZ, reinterpret_cast<const BYTE*>("null"), 5);
  }
  ~NullGraphics() {
    if (had_)
      RegSetValueExA(key_.get(), "Graphics", 0, REG_SZ, reinterpret_cast<const BYTE*>(before_),
                     static_cast<DWORD>(strlen(before_) + 1));
    else
      RegDeleteValueA(key_.get(), "Graphics");
  }

 private:
  toolkit::UniqueKey key_;
  char before_[256] = "";
  bool had_ = false;
};

// A start without a silent switch where nobody can see its question (Wine's null display driver, as
// for SYSTEM in session 0): it ends at once with 1602, removes nothing, and its log says to use /S.
TEST_F(Deployment, QuestionNobodyCanSeeEndsAtOnceWith1602) {
  if (!UnderWine()) GTEST_SKIP() << "Wine's null display driver only";
  Stage(kRoot);
  driver::DeploymentRun run;
  {
    NullGraphics nobody;
    run = driver::RunAsDeploymentTool(layout.appDir + "UNINST.EXE", layout.uninstallString + " /LOG=" + kRunLog, {}, {},
                                      driver::kPatience);
  }
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, kDeclined);
  EXPECT_TRUE(AllThere());
  const std::vector<std::string> lines = LogFileLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("/S"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], reports::kEndOfLog);
  const std::string runLog = ReadFile(kRunLog);
  EXPECT_NE(runLog.find(lines[0]), std::string::npos) << runLog;
  EXPECT_NE(runLog.find("exit code 1602"), std::string::npos) << runLog;
}

// The README's batch example, as it stands there, saved as Notepad saves it and run by cmd: it
// holds nothing but ASCII, so every code page Notepad may save in reads it alike.
TEST_F(Deployment, ReadmeBatchExampleRunsInCmd) {
  const std::string readme = ReadFile(README_PATH);
  ASSERT_FALSE(readme.empty()) << README_PATH;
  const std::string::size_type begin = readme.find("```bat\n");
  ASSERT_NE(begin, std::string::npos);
  const std::string::size_type end = readme.find("```", begin + 7);
  std::string script = readme.substr(begin + 7, end - begin - 7);
  for (char ch : script) ASSERT_LT(static_cast<unsigned char>(ch), 0x80u) << script;
  std::string crlf;
  for (char ch : script) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  staging::MakeFolder("C:\\uninstall-tests\\");
  const std::string batch = "C:\\uninstall-tests\\remove-tavelin.bat";
  staging::MakeFile(batch, crlf);
  staging::MakeFolder(places::WindowsFolder() + "\\Logs");
  unrelated = {batch, places::WindowsFolder() + "\\Logs\\tavelin-uninstall.log"};
  Stage(kRoot);
  char system[MAX_PATH] = "";
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string cmd = std::string(system) + "\\cmd.exe";
  driver::DeploymentRun run = driver::RunAsDeploymentTool(cmd, "cmd /c \"" + batch + "\"");
  WaitForUninstallersToEnd();
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, kRemoved);
  ExpectWholeSeriesGone();
  const std::string log = ReadFile(places::WindowsFolder() + "\\Logs\\tavelin-uninstall.log");
  EXPECT_NE(log.find("exit code 0"), std::string::npos) << log;
}

// ---- The plan ("/PLAN", "/WHATIF"): the removal's own judgement in the started process. It makes no
// copy and changes nothing but its log, and its exit code is the one the removal then ends with.

class Plan : public Deployment {
 protected:
  // The staged files' bytes, the record's values, whether the error log file is there, and what is
  // pending for the next restart.
  std::string Snapshot() const {
    std::string all;
    for (const std::string& file : layout.files) all += file + "=" + (Exists(file) ? ReadFile(file) : "(none)") + ";";
    all += RecordExists() ? "record;" : "no record;";
    for (const auto& value : staging::RecordValuesW())
      all += links::Ansi(value.first) + "=" + std::to_string(value.second.first) + ":" + value.second.second + ";";
    all += Exists(kLogFile) ? "error log;" : "no error log;";
    for (const pending::Operation& operation : pending::Operations())
      all += "at the restart: " + operation.source + " -> " + operation.target + ";";
    return all;
  }
  // Plans with the switches and checks that nothing changed, that no copy was made and that nothing
  // was shown; the plan's log.
  std::string PlanAndExpectNothingChanged(const std::string& switches, DWORD expectedCode,
                                          const std::string& program = std::string(),
                                          const std::string& commandLine = std::string()) {
    series::RemoveTree(kRunLog);
    const std::string before = Snapshot();
    const std::vector<std::string> copyFolders = NewCopyFolders();
    const std::string log = std::string(" \"/LOG=") + kRunLog + "\"";
    driver::DeploymentRun run = program.empty()
                                    ? Deploy(switches + log)
                                    : driver::RunAsDeploymentTool(program, commandLine + " " + switches + log);
    WaitForUninstallersToEnd();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, expectedCode);
    EXPECT_THAT(run.visibleWindows, ::testing::IsEmpty());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(NewCopyFolders(), copyFolders);
    const std::string planLog = ReadFile(kRunLog);
    EXPECT_NE(planLog.find("\r\nplan    Nothing was removed"), std::string::npos) << planLog;
    EXPECT_NE(planLog.find("exit code " + std::to_string(expectedCode) + "\r\n"), std::string::npos) << planLog;
    return planLog;
  }
  // The line, alone or with what the plan adds in parentheses (a leftover's kind and reason).
  static bool Has(const std::string& log, const std::string& line) {
    return log.find("\r\n" + line + "\r\n") != std::string::npos || log.find("\r\n" + line + " (") != std::string::npos;
  }
};

TEST_F(Plan, CleanSeriesIsPredictedGoneThenRemoved) {
  // Any face but the window shows nothing: the progress window too, since nothing is removed.
  for (const char* planSwitches : {"/PLAN /S", "/whatif /VERYSILENT", "/Plan /SILENT"}) {
    SCOPED_TRACE(planSwitches);
    Stage(kRoot);
    const std::string plan = PlanAndExpectNothingChanged(planSwitches, kRemoved);
    for (const std::string& line :
         {std::string("step    Deleting ini file"), "delete  " + layout.iniFile, "delete  " + layout.xtrasDir,
          "count   2 of 2 files would be deleted in " + layout.xtrasDir, "delete  " + layout.appDir,
          "delete  " + layout.parentDir, std::string("outcome removed: nothing of the series remains; exit code 0")})
      EXPECT_TRUE(Has(plan, line)) << line << "\n" << plan;
    EXPECT_EQ(plan.find("\r\nstay "), std::string::npos) << plan;
    EXPECT_EQ(Deploy("/S").exitCode, kRemoved);
    ExpectWholeSeriesGone();
    Unstage();
  }
}

// The file held open is named with the line the removal writes, and so are the folders that hold
// it; the removal then ends as predicted.
TEST_F(Plan, FileHeldOpenIsPredictedToStay) {
  Stage(kRoot);
  const scenarios::FileInUseInXtras inUse(layout);
  const std::string& held = inUse.File();
  const std::string plan = PlanAndExpectNothingChanged("/PLAN /S", kPartlyRemoved);
  for (const std::string& line :
       {"stay    " + Sharing("file", held), "stay    " + Sharing("directory", layout.xtrasDir),
        "stay    " + Sharing("directory", layout.appDir), "count   1 of 2 files would be deleted in " + layout.xtrasDir,
        "delete  " + layout.videosDir,
        "stay    " + Sharing("file", held) + " (a retry can finish it: in use by another process)"})
    EXPECT_TRUE(Has(plan, line)) << line << "\n" << plan;
  EXPECT_EQ(Deploy("/S").exitCode, kPartlyRemoved);
  EXPECT_TRUE(Exists(held));
  EXPECT_TRUE(RecordExists());
}

TEST_F(Plan, RefusedRecordAndNoRecordEndWithTheRemovalsCodes) {
  // The record names a folder the series cannot own: Program Files itself.
  Stage(kRoot);
  const std::string programFiles = ShellFolder(CSIDL_PROGRAM_FILES) + "\\UNINST.EXE";
  ASSERT_TRUE(CopyFileA(driver::UninstallExe().c_str(), programFiles.c_str(), FALSE));
  unrelated = {programFiles};
  staging::WriteRecordValue("UninstallString", programFiles);
  const std::string refused = PlanAndExpectNothingChanged("/PLAN /S", kRefused, programFiles, programFiles);
  const std::string left = "refuse  Left protected folder " + ShellFolder(CSIDL_PROGRAM_FILES) + "\\ untouched.";
  EXPECT_TRUE(Has(refused, left)) << refused;
  EXPECT_TRUE(Has(refused, "abort   Uninstall aborted at this point")) << refused;
  EXPECT_EQ(driver::RunAsDeploymentTool(programFiles, programFiles + " /S").exitCode, kRefused);
  WaitForUninstallersToEnd();
  EXPECT_TRUE(RecordExists());
  Unstage();

  // No record at all.
  const std::string noRecord = PlanAndExpectNothingChanged("/WHATIF /S", kNothingInstalled, programFiles, programFiles);
  EXPECT_TRUE(Has(noRecord, "missing Could not read inifile from registry.")) << noRecord;
  EXPECT_EQ(driver::RunAsDeploymentTool(programFiles, programFiles + " /S").exitCode, kNothingInstalled);
  WaitForUninstallersToEnd();
}

// A game still running from the program folder: the system keeps its file while it runs, though
// nobody holds it open. The plan says it stays, the removal leaves it, and once the game has ended a
// run removes everything.
TEST_F(Plan, RunningGameIsPredictedToStay) {
  Stage(kRoot);
  const std::string built = driver::UninstallExe();
  const std::string game = layout.appDir + "RUNNING.EXE";
  ASSERT_TRUE(
      CopyFileA((built.substr(0, built.find_last_of('\\') + 1) + "runninggame.exe").c_str(), game.c_str(), FALSE));
  const std::string runningName = "uninstall-tests-game-running", endName = "uninstall-tests-game-end";
  const auto event = [](const std::string& name) {
    return toolkit::UniqueHandle(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  };
  const toolkit::UniqueHandle running = event(runningName), end = event(endName);
  {
    driver::Process playing(game, runningName + " " + endName);
    ASSERT_EQ(WaitForSingleObject(running.get(), driver::kPatience), WAIT_OBJECT_0);
    const std::string plan = PlanAndExpectNothingChanged("/PLAN /S", kPartlyRemoved);
    EXPECT_TRUE(Has(plan, "stay    " + Sharing("file", game))) << plan;
    EXPECT_EQ(Deploy("/S").exitCode, kPartlyRemoved);
    EXPECT_TRUE(Exists(game));
    SetEvent(end.get());
    EXPECT_TRUE(playing.WaitForExit());
  }
  const std::string plan = PlanAndExpectNothingChanged("/PLAN /S", kRemoved);
  EXPECT_EQ(Deploy("/S").exitCode, kRemoved);
  ExpectWholeSeriesGone();
}

// With a window: the plan as a list headed by the line that nothing was removed, and Close, which
// ends the process with the predicted code; no question, no dialog.
TEST_F(Plan, WindowShowsThePlanAndCloseEndsWithThePredictedCode) {
  Stage(kRoot);
  const scenarios::FileInUseInXtras inUse(layout);
  const std::string& held = inUse.File();
  const std::string before = Snapshot();
  std::vector<std::string> shown;
  bool closed = false;
  driver::DeploymentRun run = driver::RunAsDeploymentTool(
      layout.appDir + "UNINST.EXE", layout.uninstallString + " /PLAN", {}, [&](const driver::DeploymentRun& running) {
        if (closed) return;
        HWND window = driver::WaitForMainWindow(running.firstPid, 0, 0);
        HWND list = window ? driver::ErrorListOf(window) : nullptr;
        HWND close = window ? driver::FindChild(window, "Button", "&Close") : nullptr;
        if (!list || !driver::IsVisible(list) || !driver::IsVisible(close)) return;
        shown = driver::ListItems(list);
        closed = driver::Click(close);
      });
  WaitForUninstallersToEnd();
  EXPECT_TRUE(closed);
  EXPECT_EQ(run.exitCode, kPartlyRemoved);
  EXPECT_FALSE(AnyDialogShown(run));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().rfind("plan    Nothing was removed", 0), 0u) << shown.front();
  EXPECT_THAT(shown,
              Contains("stay    " + Sharing("file", held) + " (a retry can finish it: in use by another process)"));
  EXPECT_EQ(shown.back(), "outcome partly removed: run it again once the files named above are free; exit code 32");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_THAT(NewCopyFolders(), ::testing::IsEmpty());
}

}  // namespace
