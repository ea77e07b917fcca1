// The removal engine inside this process, with no window: an observer records every status text,
// line, progress count and the outcome, on both deletion roads. Where a case also runs through the
// window, the window's error list must hold the engine's lines in the same order.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include <gmock/gmock.h>

#include "fixture.h"
#include "formrun.h"
#include "links.h"
#include "removal/Removal.h"
#include "removal/Run.h"
#include "reports.h"
#include "request/Request.h"
#include "scenarios.h"

using reports::Sharing;
using ::testing::ElementsAreArray;

namespace {

const char kLargeFolderNote[] = "files of one folder beyond a listing batch";

struct Recorder : removal::Observer {
  std::vector<std::string> statuses;
  std::vector<std::string> lines;
  std::vector<std::pair<unsigned, unsigned>> progress;  // done, to go
  int idles = 0;
  int ends = 0;
  removal::Outcome ended;

  void OnStatus(const std::string& text) override { statuses.push_back(text); }
  void OnLine(const std::string& line) override { lines.push_back(line); }
  void OnProgress(unsigned done, unsigned toGo) override {
    progress.emplace_back(done, toGo);
    statusesBeforeProgress.push_back(statuses.size());
  }
  std::vector<std::size_t> statusesBeforeProgress;  // for each progress, the statuses told before it
  void OnIdle() override { ++idles; }
  void OnEnd(const removal::Outcome& outcome) override {
    ++ends;
    ended = outcome;
  }
};

// What a case expects of the run, from what it staged.
struct Expected {
  std::vector<std::string> lines;  // "end of file" aside
  removal::Ending ending = removal::Ending::Completed;
  bool refused = false;
  bool noRecord = false;
  std::string hostError;
  removal::Remains remains;
  std::string lastStatus = "Uninstall Complete";
  std::vector<std::string> statuses;  // every status in order, where the case checks them
  unsigned deleted = 0;               // files the purges deleted, where the case checks them
  unsigned filesToGo = 0;             // the files the purges will try, where the case counts them
  std::vector<std::string> kept;      // files outside the series that must stay
  // What stays, in the order the run meets it, each with its kind: a second run can finish it, or not.
  std::vector<std::pair<logtext::LeftoverKind, std::string>> leftovers;
};

const logtext::LeftoverKind kRetry = logtext::LeftoverKind::RetryCanFinish;
const logtext::LeftoverKind kNoRetry = logtext::LeftoverKind::NoRetryCan;

class RemovalEngineTest;
using Prepare = std::function<Expected(RemovalEngineTest& test, const series::Layout& layout)>;

// Where a case runs: through the engine alone, or also through the window, whose run of the same
// staging holds the same lines.
enum class Faces { EngineOnly, WindowToo };

struct EngineCase {
  const char* name;
  Prepare prepare;
  Faces faces;
};

class RemovalEngineTest : public StagedTest,
                          public ::testing::WithParamInterface<std::tuple<EngineCase, ownership::DeletionRoad>> {
 public:
  using StagedTest::root;
  void TearDown() override {
    held.reset();
    inUse.reset();
    for (const std::string& link : madeLinks) links::RemoveLink(link);
    for (const auto& file : unixNamedFiles) links::RemoveUnixNamedFile(file.first, file.second);
    StagedTest::TearDown();
  }

  // Stages the series with the case's changes; `expected` receives what the run must give.
  series::Layout Stage(const EngineCase& c, Expected& expected) {
    held.reset();
    inUse.reset();
    for (const std::string& link : madeLinks) links::RemoveLink(link);
    madeLinks.clear();
    for (const auto& file : unixNamedFiles) links::RemoveUnixNamedFile(file.first, file.second);
    unixNamedFiles.clear();
    staging::DeleteRecord();
    staging::RemoveLogFile();
    root = staging::FreshFolder(FolderName());
    series::Layout layout = StageSeries();
    expected = c.prepare(*this, layout);
    return layout;
  }

  std::string FolderName() const {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : name)
      if (ch == '/') ch = '-';
    return name;
  }

  std::unique_ptr<staging::HeldOpen> held;  // a file in use during the run
  std::unique_ptr<scenarios::FileInUseInXtras> inUse;
  std::vector<std::string> madeLinks;
  std::vector<std::pair<std::string, std::string>> unixNamedFiles;  // folder, Unix name
  std::vector<std::string> largeFolderNames;                        // the files a case made beyond one listing batch
};

// The window's run on a road, as the tests' harness makes the window with UNINSTALL_TEST_ROAD.
formrun::Outcome RunWindowOn(ownership::DeletionRoad road) {
  const char* before = std::getenv("UNINSTALL_TEST_ROAD");
  const std::string kept = before ? before : "";
  _putenv((std::string("UNINSTALL_TEST_ROAD=") +
           (road == ownership::DeletionRoad::ListingMarksLinks ? "listing" : "handle"))
              .c_str());
  formrun::Outcome outcome = formrun::Run({"go"}, {formrun::Dialog("Information", "OK|&No")});
  _putenv(("UNINSTALL_TEST_ROAD=" + kept).c_str());
  return outcome;
}

// The lines of a plan that the removal writes too, without their words and the plan's reasons.
std::vector<std::string> PlannedLines(const std::vector<std::string>& plan) {
  std::vector<std::string> lines;
  for (const std::string& line : plan)
    for (const char* word : {"stay    ", "refuse  ", "missing ", "abort   ", "error   "})
      if (line.compare(0, 8, word) == 0) {
        std::string text = line.substr(8);
        // What the plan adds in parentheses at the end (which may hold parentheses itself).
        if (!text.empty() && text.back() == ')') {
          std::size_t at = text.size() - 1;
          for (int depth = 0; at > 0; --at) {
            depth += text[at] == ')' ? 1 : text[at] == '(' ? -1 : 0;
            if (depth == 0) break;
          }
          if (at > 0 && text[at - 1] == ' ') text.erase(at - 1);
        }
        lines.push_back(text);
      }
  return lines;
}

std::vector<std::string> WithEnd(std::vector<std::string> lines) {
  if (!lines.empty()) lines.push_back(reports::kEndOfLog);
  return lines;
}

std::vector<std::string> TypicalEngineStatuses(const series::Layout& layout) {
  std::vector<std::string> statuses;
  for (const std::string& status : TypicalStatuses(layout)) {
    if (status.empty()) continue;  // the window clears its label itself
    statuses.push_back(status.substr(0, status.size() - 3));
  }
  return statuses;
}

// Files the purges list: those in the Start-menu folder and the program folders.
unsigned PurgedFiles(const series::Layout& layout) {
  unsigned count = 0;
  for (const std::string& file : layout.files) {
    const bool inStartMenu = file.compare(0, layout.startMenuFolder.size() + 1, layout.startMenuFolder + "\\") == 0;
    const bool inProgramFolders = file.compare(0, layout.parentDir.size(), layout.parentDir) == 0;
    if (inStartMenu || inProgramFolders) ++count;
  }
  return count;
}

TEST_P(RemovalEngineTest, TellsWhatItDoesAndHowItEnded) {
  const EngineCase& c = std::get<0>(GetParam());
  const ownership::DeletionRoad road = std::get<1>(GetParam());
  Expected expected;
  const series::Layout layout = Stage(c, expected);
  // The plan first: it writes no log file and leaves the record; the removal then ends as it said.
  const bool recordBefore = staging::RecordExists();
  Recorder planner;
  const removal::Outcome plan = removal::Run(request::RequestFor({"/PLAN", "/S"}), road, planner);
  EXPECT_FALSE(staging::Exists(staging::kLogFile));
  EXPECT_EQ(staging::RecordExists(), recordBefore);
  Recorder recorder;
  const removal::Outcome outcome = removal::Run(request::RequestFor({"go"}), road, recorder);
  held.reset();
  EXPECT_EQ(plan.exitCode, outcome.exitCode);
  // A host error ends the removal in its error box; the plan names it as a line of its own.
  std::vector<std::string> predicted = PlannedLines(plan.lines);
  predicted.erase(std::remove(predicted.begin(), predicted.end(), outcome.hostError), predicted.end());
  EXPECT_THAT(predicted, ElementsAreArray(expected.lines));

  const std::vector<std::string> lines = WithEnd(expected.lines);
  EXPECT_THAT(recorder.lines, ElementsAreArray(lines));
  EXPECT_THAT(outcome.lines, ElementsAreArray(lines));
  if (!lines.empty()) {
    EXPECT_THAT(LogFileLines(), ElementsAreArray(lines));
  } else {
    EXPECT_FALSE(staging::Exists(staging::kLogFile));
  }
  EXPECT_FALSE(outcome.logFileFailed);
  EXPECT_EQ(recorder.ends, 1);
  EXPECT_EQ(recorder.ended.lines, outcome.lines);
  EXPECT_EQ(outcome.ending, expected.ending);
  EXPECT_EQ(outcome.refused, expected.refused);
  EXPECT_EQ(outcome.noRecord, expected.noRecord);
  EXPECT_EQ(outcome.hostError, expected.hostError);
  EXPECT_EQ(outcome.remains.iniFile, expected.remains.iniFile);
  EXPECT_EQ(outcome.remains.startMenuFolder, expected.remains.startMenuFolder);
  EXPECT_EQ(outcome.remains.desktopShortcut, expected.remains.desktopShortcut);
  EXPECT_EQ(outcome.remains.programFolders, expected.remains.programFolders);
  EXPECT_EQ(outcome.remains.record, expected.remains.record);
  EXPECT_EQ(outcome.remains.record, staging::RecordExists());
  for (const std::string& file : expected.kept) EXPECT_TRUE(staging::Exists(file)) << file;
  std::vector<std::pair<logtext::LeftoverKind, std::string>> leftovers;
  for (const logtext::Leftover& leftover : outcome.leftovers) {
    leftovers.emplace_back(leftover.kind, leftover.path);
    EXPECT_FALSE(leftover.reason.empty()) << leftover.path;
  }
  EXPECT_THAT(leftovers, ElementsAreArray(expected.leftovers));
  // A refused record is judged before the first step: no status at all.
  if (expected.lastStatus.empty()) {
    EXPECT_THAT(recorder.statuses, ::testing::IsEmpty());
    return;
  }
  ASSERT_FALSE(recorder.statuses.empty());
  EXPECT_EQ(recorder.statuses.back(), expected.lastStatus);
  if (!expected.statuses.empty()) {
    EXPECT_THAT(recorder.statuses, ElementsAreArray(expected.statuses));
  }
  ASSERT_FALSE(recorder.progress.empty());
  if (expected.deleted) {
    EXPECT_EQ(recorder.progress.back(), std::make_pair(expected.deleted, expected.deleted));
  }
  // The files to go are counted before the first one goes (a folder of several listing batches
  // whole); the count grows only where the work done reaches it.
  if (expected.filesToGo) {
    EXPECT_EQ(recorder.progress.front(), std::make_pair(0u, expected.filesToGo));
  }
  for (const auto& told : recorder.progress) {
    EXPECT_TRUE(told.second == recorder.progress.front().second || told.first == told.second)
        << told.first << " of " << told.second;
  }
  // Progress never goes back and never counts more done than to go; a pass that a host error did not
  // cut short ends with every file it counted dealt with.
  if (outcome.ending != removal::Ending::HostError) {
    EXPECT_EQ(recorder.progress.back().first, recorder.progress.back().second);
  }
  for (std::size_t i = 0; i < recorder.progress.size(); ++i) {
    EXPECT_LE(recorder.progress[i].first, recorder.progress[i].second) << i;
    if (i == 0) continue;
    EXPECT_GE(recorder.progress[i].first, recorder.progress[i - 1].first) << i;
    EXPECT_GE(recorder.progress[i].second, recorder.progress[i - 1].second) << i;
  }

  if (c.faces != Faces::WindowToo) return;
  Stage(c, expected);
  const formrun::Outcome window = RunWindowOn(road);
  EXPECT_EQ(window.road, ownership::NameOf(road));
  EXPECT_THAT(window.errors, ElementsAreArray(outcome.lines)) << "the window's list against the engine's lines";
}

Expected Typical(RemovalEngineTest&, const series::Layout& layout) {
  Expected e;
  e.statuses = TypicalEngineStatuses(layout);
  e.deleted = PurgedFiles(layout);
  e.filesToGo = e.deleted - 1;  // the program file is counted when it goes, after the record
  return e;
}

const EngineCase kCases[] = {
    {"Typical", Typical, Faces::WindowToo},
    {"FileInUseInXtras",
     [](RemovalEngineTest& t, const series::Layout& l) {
       t.inUse = std::make_unique<scenarios::FileInUseInXtras>(l);
       Expected e;
       e.lines = t.inUse->Lines();
       e.remains.programFolders = true;
       e.remains.record = true;  // while something stays, the record stays for a second run
       e.leftovers = {{kRetry, t.inUse->File()},
                      {kRetry, l.xtrasDir},
                      {kRetry, l.appDir},
                      {kRetry, l.parentDir},
                      {kRetry, l.appDir + "UNINST.EXE"}};
       return e;
     },
     Faces::WindowToo},
    // The ini file and the shortcut gone before the run: their lines, where the record does not say
    // that a run which kept it removed them; none where it does.
    {"IniFileAndShortcutAlreadyGone",
     [](RemovalEngineTest&, const series::Layout& l) {
       EXPECT_TRUE(staging::RemoveTree(l.iniFile));
       EXPECT_TRUE(staging::RemoveTree(l.desktopShortcut));
       Expected e;
       e.lines = {"Could not find or delete ini file", "Could not find or delete shortcut on desktop"};
       return e;
     },
     Faces::WindowToo},
    {"IniFileAndShortcutRemovedByARunThatKeptTheRecord",
     [](RemovalEngineTest&, const series::Layout& l) {
       EXPECT_TRUE(staging::RemoveTree(l.iniFile));
       EXPECT_TRUE(staging::RemoveTree(l.desktopShortcut));
       staging::WriteRecordBytes("RemovedByUninstall", std::string("IniFile\0DesktopShortcuts\0\0", 26), REG_MULTI_SZ);
       return Expected();
     },
     Faces::WindowToo},
    {"IniFileMissing",
     [](RemovalEngineTest&, const series::Layout&) {
       staging::DeleteRecordValue("IniFile");
       Expected e;
       e.lines = {"Could not read inifile from registry.", "Could not find or delete ini file"};
       return e;
     },
     Faces::WindowToo},
    {"UninstallStringMissing",
     [](RemovalEngineTest&, const series::Layout&) {
       staging::WriteRecordValue("UninstallString", "!oops");
       Expected e;
       e.lines = {"Could not read uninstall directory from registry", "Uninstall aborted at this point"};
       e.ending = removal::Ending::Aborted;
       e.remains.record = true;
       e.lastStatus = "Deleting shortcut from desktop";
       return e;
     },
     Faces::WindowToo},
    {"ProtectedProgramFolder",
     [](RemovalEngineTest&, const series::Layout& l) {
       char windows[MAX_PATH];
       GetWindowsDirectoryA(windows, MAX_PATH);
       staging::WriteRecordValue("UninstallString", std::string(windows) + "\\UNINST.EXE");
       Expected e;
       e.lines = {reports::Protected(std::string(windows) + "\\"), "Uninstall aborted at this point"};
       e.ending = removal::Ending::Aborted;
       e.refused = true;
       // Judged before the first step: nothing the record names was touched.
       e.remains.iniFile = true;
       e.remains.record = true;
       e.kept = {l.iniFile, l.startMenuFolder, l.desktopShortcut};
       e.lastStatus = "";
       return e;
     },
     Faces::EngineOnly},
    {"LinkedProgramFolder",
     [](RemovalEngineTest& t, const series::Layout& l) {
       const std::string elsewhere = t.root + "Elsewhere\\";
       staging::MakeFolder(elsewhere);
       staging::MakeFile(elsewhere + "letter.txt", "belongs to nobody");
       EXPECT_TRUE(staging::RemoveTree(l.appDir));
       const std::string link = l.appDir.substr(0, l.appDir.size() - 1);
       EXPECT_TRUE(links::SymbolicLink(elsewhere, link));
       t.madeLinks.push_back(link);
       Expected e;
       e.lines = {reports::Linked(l.appDir), "Uninstall aborted at this point"};
       e.ending = removal::Ending::Aborted;
       e.refused = true;
       // Judged before the first step: nothing the record names was touched.
       e.remains.iniFile = true;
       e.remains.record = true;
       e.kept = {l.iniFile, l.startMenuFolder, l.desktopShortcut, elsewhere + "letter.txt"};
       e.lastStatus = "";
       return e;
     },
     Faces::EngineOnly},
    {"ValueOfTheWrongType",
     [](RemovalEngineTest&, const series::Layout&) {
       staging::WriteRecordBytes("Shortcuts", std::string("\x05\x00\x00\x00", 4), REG_DWORD);
       Expected e;
       e.ending = removal::Ending::HostError;
       e.hostError = "Invalid data type for 'Shortcuts'";
       e.remains.desktopShortcut = false;  // not read before the run ended
       e.remains.record = true;
       e.lastStatus = "Deleting start menu folder";
       return e;
     },
     Faces::EngineOnly},
    {"NoRecordAtAll",
     [](RemovalEngineTest&, const series::Layout&) {
       staging::DeleteRecord();
       Expected e;
       e.lines = reports::kNoRecordLines;
       e.lines.pop_back();  // "end of file"
       e.ending = removal::Ending::Aborted;
       e.noRecord = true;
       e.lastStatus = "Deleting shortcut from desktop";
       return e;
     },
     Faces::WindowToo},
    // Several listing batches in one folder: every plain file goes, and the read-only ones that stay
    // (the Start-menu folder keeps attributes) come out sorted by their ANSI names without regard to
    // case, wherever the listing put them, then the folder's own line. The euro sign (0x80) comes
    // before the accented letters there, though not among UTF-16 names, which the system sorts by.
    {"FolderLargerThanOneListingBatch",
     [](RemovalEngineTest&, const series::Layout& l) {
       const std::string folder = l.startMenuFolder + "\\";
       staging::MakeManyFiles(folder, 3000);
       for (const char* name : {"b-locked.lnk", "Zulu-locked.lnk", "A-locked.lnk", "file01500-locked.lnk",
                                "c-locked.lnk", "FILE00000-locked.lnk", "\xC9t\xE9-locked.lnk", "\x80uro-locked.lnk"})
         staging::MakeFile(folder + name, "x", FILE_ATTRIBUTE_READONLY);
       Expected e;
       for (const char* name :
            {"A-locked.lnk", "b-locked.lnk", "c-locked.lnk", "FILE00000-locked.lnk", "file01500-locked.lnk",
             "Zulu-locked.lnk", "\x80uro-locked.lnk", "\xC9t\xE9-locked.lnk"})
         e.lines.push_back(Sharing("file", folder + name));
       e.lines.push_back(Sharing("directory", folder));
       e.remains.startMenuFolder = true;
       // Read-only shortcuts in a folder whose files keep their attributes: no second run can remove
       // them, so neither the record nor the program file stays for one.
       for (const char* name :
            {"A-locked.lnk", "b-locked.lnk", "c-locked.lnk", "FILE00000-locked.lnk", "file01500-locked.lnk",
             "Zulu-locked.lnk", "\x80uro-locked.lnk", "\xC9t\xE9-locked.lnk"})
         e.leftovers.emplace_back(kNoRetry, folder + name);
       e.leftovers.emplace_back(kNoRetry, folder);
       e.filesToGo = PurgedFiles(l) - 1 + 3000 + 8;  // the program file is counted when it goes
       return e;
     },
     Faces::WindowToo},
    // Under Wine a Unix name may hold a '\\': listed as it is, it must not reach into the subfolder
    // of that name. The planted files stay with their own lines; the real ones are not touched.
    {"ListedNameHoldingASeparator",
     [](RemovalEngineTest& t, const series::Layout& l) {
       staging::MakeFolder(l.appDir + "Saves\\");
       staging::MakeFile(l.appDir + "Saves\\slot1.sav", "a player's save");
       staging::MakeFile(l.appDir + "Saves\\profile.dat", "kept", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
       for (const char* name : {"Saves\\slot1.sav", "Saves\\profile.dat"}) {
         EXPECT_TRUE(links::UnixNamedFile(l.appDir, name)) << name;
         t.unixNamedFiles.emplace_back(l.appDir, name);
       }
       Expected e;
       e.lines = {Sharing("file", l.appDir + "Saves\\profile.dat"), Sharing("file", l.appDir + "Saves\\slot1.sav"),
                  Sharing("directory", l.appDir), Sharing("directory", l.parentDir)};
       e.remains.programFolders = true;
       // Names no call reaches: no second run removes them, so the record and the program file go.
       e.leftovers = {{kNoRetry, l.appDir + "Saves\\profile.dat"},
                      {kNoRetry, l.appDir + "Saves\\slot1.sav"},
                      {kNoRetry, l.appDir + "Saves\\"},
                      {kNoRetry, l.appDir},
                      {kNoRetry, l.parentDir}};
       e.kept = {l.appDir + "Saves\\slot1.sav", l.appDir + "Saves\\profile.dat"};
       return e;
     },
     Faces::EngineOnly},
    // Under Wine a Unix name may hold line breaks, which no Windows call opens: the file stays, and
    // its one line shows each control character as '?', forging no line of its own.
    {"ListedNameHoldingLineBreaks",
     [](RemovalEngineTest& t, const series::Layout& l) {
       const std::string name = "forged\r\nend of file\r\nx\t.dat";
       EXPECT_TRUE(links::UnixNamedFile(l.appDir, name));
       t.unixNamedFiles.emplace_back(l.appDir, name);
       Expected e;
       e.lines = {Sharing("file", l.appDir + "forged??end of file??x?.dat"), Sharing("directory", l.appDir),
                  Sharing("directory", l.parentDir)};
       e.remains.programFolders = true;
       e.leftovers = {
           {kNoRetry, l.appDir + "forged??end of file??x?.dat"}, {kNoRetry, l.appDir}, {kNoRetry, l.parentDir}};
       return e;
     },
     Faces::EngineOnly},
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<EngineCase, ownership::DeletionRoad>>& info) {
  const bool listing = std::get<1>(info.param) == ownership::DeletionRoad::ListingMarksLinks;
  return std::string(std::get<0>(info.param).name) + (listing ? "_ListingRoad" : "_HandleRoad");
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovalEngineTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(ownership::DeletionRoad::ListingMarksLinks,
                                                              ownership::DeletionRoad::CheckedThroughHandle)),
                         CaseName);

}  // namespace
