// The first phase in real processes: Uninstall.exe asks, copies itself into a fresh folder of its
// own beneath the Windows folder's Temp, starts the copy with "go" and ends; the copy runs the
// removal by itself.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <thread>

#include <gmock/gmock.h>

#include "driver.h"
#include "fixture.h"
#include "links.h"
#include "pending.h"
#include "places.h"
#include "reports.h"
#include "startup/Startup.h"
#include "toolkit/base/Handles.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class RelaunchTest : public StagedTest {
 protected:
  void SetUp() override {
    StagedTest::SetUp();
    windowsTempBefore = series::CopyFoldersIn(series::WindowsTemp());
  }
  void TearDown() override {
    for (const std::string& folder : copyFolders) staging::RemoveTree(folder);
    for (const std::string& folder : NewCopyFolders(series::WindowsTemp(), windowsTempBefore))
      staging::RemoveTree(folder);
    StagedTest::TearDown();
  }

  // Copy folders beneath `base` that were not among `before`.
  static std::vector<std::string> NewCopyFolders(const std::string& base, const std::vector<std::string>& before) {
    std::vector<std::string> fresh;
    for (const std::string& folder : series::CopyFoldersIn(base))
      if (std::find(before.begin(), before.end(), folder) == before.end()) fresh.push_back(folder);
    return fresh;
  }
  // The copy the run made beneath `base`: the one new copy folder there holds it.
  static std::string NewCopy(const std::string& base, const std::vector<std::string>& before = {}) {
    const std::vector<std::string> fresh = NewCopyFolders(base, before);
    EXPECT_EQ(fresh.size(), 1u) << base;
    return fresh.empty() ? std::string() : fresh.front() + "\\tmpkelbry316.exe";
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

  // The whole uninstall of a staged series as the list of installed programs starts it: the first
  // process asks and ends, its copy removes the series and reports success, and ends too. False
  // where the copy was not there to answer.
  bool UninstallWholly(const series::Layout& layout) {
    driver::Process first(layout.appDir + "UNINST.EXE", "");
    AskAndConfirm(first);
    EXPECT_TRUE(first.WaitForExit());
    HWND copyWindow = WaitForCopy(first.Id());
    EXPECT_TRUE(copyWindow);
    if (!copyWindow) return false;
    EXPECT_TRUE(driver::Answer("Information", "OK", nullptr, driver::ProcessOf(copyWindow)));
    EXPECT_TRUE(driver::WaitForProcessOf(copyWindow));
    return true;
  }

  std::vector<std::string> copyFolders;  // folders outside the test's own folder that a test made
  std::vector<std::string> windowsTempBefore;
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
  // A program file already at the copy's name beside the ini file: neither used nor changed.
  const std::string older = root + "Win Dir\\temp\\tmp\\tmpkelbry316.exe";
  staging::MakeFolder(root + "Win Dir\\temp\\tmp");
  staging::MakeFile(older, "an older copy");

  driver::Process first(layout.appDir + "UNINST.EXE", "");
  AskAndConfirm(first);
  EXPECT_TRUE(first.WaitForExit());
  // Whatever the ini folder, the copy goes beneath the Windows folder's Temp, never beside the ini file.
  const std::string copy = NewCopy(series::WindowsTemp(), windowsTempBefore);
  EXPECT_TRUE(series::CopyFoldersIn(root + "Win Dir\\temp").empty());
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
  EXPECT_EQ(staging::ReadFile(older), "an older copy");
}

TEST_F(RelaunchTest, NoRecordCopiesBeneathTheWindowsTempAndTheCopyReportsItsOwnErrors) {
  const bool driveTempThere = staging::Exists("C:\\temp");
  driver::Process first(driver::UninstallExe(), "");
  AskAndConfirm(first);
  EXPECT_TRUE(first.WaitForExit());
  EXPECT_TRUE(SameBytes(NewCopy(series::WindowsTemp(), windowsTempBefore), driver::UninstallExe()));
  EXPECT_EQ(staging::Exists("C:\\temp"), driveTempThere);  // drive C's root, which anyone may write, is not used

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

using staging::HeldForDeletion;

using places::Upper;

TEST_F(RelaunchTest, FirstProcessWithoutRecordLogsTheMissingIniFileBeforeItEnds) {
  // The copy cannot be made here: the Windows folder's Temp is held by another process in a way
  // that lets the first phase not hold it. So the first process's own log stays to be read.
  std::vector<std::string> lines;
  {
    HeldForDeletion busy(series::WindowsTemp());
    ASSERT_TRUE(busy.Held());
    driver::Process first(driver::UninstallExe(), "");
    AskAndConfirm(first);
    std::string text;
    ASSERT_TRUE(driver::Answer("Information", "&No", &text, first.Id()));
    EXPECT_EQ(text, reports::kOffer);
    // The report is up, so the run's start of a copy has been tried: any copy would be running now.
    EXPECT_THAT(driver::ChildrenOf(first.Id()), IsEmpty());  // no second process
    EXPECT_TRUE(first.WaitForExit());
    lines = LogFileLines();
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Could not read inifile from registry.");
  EXPECT_EQ(Upper(lines[1]), Upper("Could not start uninstall copy " + series::WindowsTemp()));
  EXPECT_EQ(lines[2], reports::kEndOfLog);
  EXPECT_TRUE(NewCopyFolders(series::WindowsTemp(), windowsTempBefore).empty());  // nothing made stays
}

// What the first phase leaves for the next restart: exactly the copy and its fresh folder beneath
// the Windows folder's Temp. A "temp" beside the ini file, made by anyone, is neither used, made
// nor scheduled, and leftovers of earlier runs are no part of it.
struct RestartCase {
  const char* name;
  bool iniFileAtDriveRoot;            // IniFile is C:\tavelin.ini; otherwise in the test's "Win Dir"
  std::vector<std::string> existing;  // folders below the ini file's folder made before the run
  std::vector<std::string> planted;   // files below the ini file's folder made before the run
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
    UninstallWholly(layout);
    std::vector<pending::Operation> after = pending::Operations();
    EXPECT_GE(after.size(), before.size());
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) EXPECT_EQ(after[i].source, before[i].source);
    after.erase(after.begin(), after.begin() + std::min(before.size(), after.size()));
    return after;
  }
};

std::vector<std::string> Sources(const std::vector<pending::Operation>& operations) {
  std::vector<std::string> sources;
  for (const pending::Operation& operation : operations) {
    EXPECT_EQ(operation.target, "") << operation.source;  // a deletion, not a rename
    sources.push_back(operation.source);
  }
  return sources;
}

TEST_P(RestartTest, PendingDeletionsNameTheCopyAndItsFreshFolderBeneathTheWindowsTempOnly) {
  const RestartCase& c = GetParam();
  const std::string iniFolder = c.iniFileAtDriveRoot ? std::string("C:\\") : root + "Win Dir\\";
  if (c.iniFileAtDriveRoot) copyFolders.push_back(iniFolder + "tavelin.ini");  // where the run fails
  for (const std::string& folder : c.existing) {
    if (!staging::Exists(iniFolder + folder)) copyFolders.insert(copyFolders.begin(), iniFolder + folder);
    staging::MakeFolder(iniFolder + folder);
  }
  for (const std::string& file : c.planted) {
    staging::MakeFile(iniFolder + file, "someone's " + file);
    copyFolders.push_back(iniFolder + file);
  }
  const std::string iniTemp = iniFolder + "temp";
  const bool iniTempThere = staging::Exists(iniTemp);
  const std::vector<std::string> iniTempCopies = series::CopyFoldersIn(iniTemp);

  std::vector<std::string> sources = Sources(UninstallAndReadPending(iniFolder));
  const std::string copy = NewCopy(series::WindowsTemp(), windowsTempBefore);
  ASSERT_FALSE(copy.empty());
  // The folder the moment it was made, then the copy the moment it was made and the folder once more.
  const std::string folder = pending::StoredForm(copy.substr(0, copy.find_last_of('\\')));
  const std::vector<std::string> expected = {folder, pending::StoredForm(copy), folder};
  ASSERT_EQ(sources.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Upper(sources[i]), Upper(expected[i])) << i;  // paths compare without case
  EXPECT_TRUE(staging::Exists(copy));                       // until the restart

  // The ini folder's "temp" is as it was: not made, no copy folder in it, what was planted unchanged.
  EXPECT_EQ(staging::Exists(iniTemp), iniTempThere);
  EXPECT_EQ(series::CopyFoldersIn(iniTemp), iniTempCopies);
  for (const std::string& folder : c.existing) EXPECT_TRUE(staging::Exists(iniFolder + folder)) << folder;
  for (const std::string& file : c.planted) EXPECT_EQ(staging::ReadFile(iniFolder + file), "someone's " + file);
}

const RestartCase kRestartCases[] = {
    {"NoTempFolderYet", false, {}, {}},
    {"TempThereAsInTheWindowsFolder", false, {"Temp"}, {"Temp\\someone else's.tmp"}},
    {"TmpThereFromAnEarlierVersion", false, {"temp", "temp\\tmp"}, {"temp\\tmp\\tmpkelbry316.exe"}},
    {"AnOldCopyFolderThere", false, {"temp", "temp\\tmp-0123456789abcdef"}, {}},
    // C:\temp, which anyone may make, made first by someone beside an ini file in drive C's root.
    {"IniFileInDriveCRootAndSomeonesTempThere",
     true,
     {"temp", "temp\\tmp-0123456789abcdef"},
     {"temp\\someone else's.tmp", "temp\\tmp-0123456789abcdef\\tmpkelbry316.exe"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RestartTest, ::testing::ValuesIn(kRestartCases),
                         [](const ::testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

// The restart itself, where the host can do one on the spot: Wine's "wineboot -r" carries out the
// pending operations as Windows does at boot.
TEST_F(RelaunchTest, RestartRemovesTheCopiesAndTheirFoldersAndKeepsWhatWasThere) {
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string wineboot = std::string(system) + "\\wineboot.exe";
  if (!staging::Exists(wineboot)) GTEST_SKIP() << "no way to restart this system from a test";
  // Two uninstalls, each with a "Temp" made first beside its ini file: one in a folder of the test's
  // own, one in drive C's root, which anyone may write. Then one restart.
  std::vector<std::string> copies;
  for (const std::string& iniFolder : {root + "Win Dir\\", std::string("C:\\")}) {
    SCOPED_TRACE(iniFolder);
    const std::string iniTemp = iniFolder + "Temp";
    if (!staging::Exists(iniTemp)) copyFolders.push_back(iniTemp);
    copyFolders.push_back(iniTemp + "\\someone else's.tmp");
    copyFolders.push_back(iniTemp + "\\tmp");
    copyFolders.push_back(iniFolder + "tavelin.ini");  // where the run fails
    staging::MakeFolder(iniTemp + "\\tmp");
    staging::MakeFile(iniTemp + "\\someone else's.tmp");
    staging::MakeFile(iniTemp + "\\tmp\\tmpkelbry316.exe", "an older copy");
    const std::vector<std::string> before = series::CopyFoldersIn(series::WindowsTemp());
    series::Layout layout = StageSeries([&](series::Options& o) {
      o.iniFolder = iniFolder;
      o.programFile = driver::UninstallExe();
    });
    ASSERT_TRUE(UninstallWholly(layout));
    copies.push_back(NewCopy(series::WindowsTemp(), before));
    ASSERT_TRUE(staging::Exists(copies.back()));
    EXPECT_TRUE(series::CopyFoldersIn(iniTemp).empty());
  }

  driver::Process restart(wineboot, "-r");
  ASSERT_TRUE(restart.WaitForExit(6 * driver::kPatience));
  for (const std::string& copy : copies) {
    EXPECT_FALSE(staging::Exists(copy)) << copy;
    EXPECT_FALSE(staging::Exists(copy.substr(0, copy.find_last_of('\\')))) << copy;
  }
  EXPECT_TRUE(staging::Exists(series::WindowsTemp()));
  for (const std::string& iniFolder : {root + "Win Dir\\", std::string("C:\\")}) {
    EXPECT_TRUE(staging::Exists(iniFolder + "Temp\\someone else's.tmp")) << iniFolder;
    EXPECT_EQ(staging::ReadFile(iniFolder + "Temp\\tmp\\tmpkelbry316.exe"), "an older copy") << iniFolder;
  }
  EXPECT_TRUE(pending::Operations().empty());
}

// Watches a base folder from another thread as the first phase works in it: the moment a copy folder
// appears, and again the moment the copy appears in it, it tries what an attacker would, renaming
// the folder away and moving or deleting the copy.
class Swapper {
 public:
  explicit Swapper(const std::string& base)
      : base_(base),
        watched_(CreateFileA(base.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)),
        thread_([this] { Watch(); }) {}
  ~Swapper() {
    CancelIoEx(watched_.get(), nullptr);
    thread_.join();
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  std::string folder;                  // the copy folder seen
  bool sawCopy = false;                // the copy appeared while the folder was watched
  std::vector<std::string> succeeded;  // what an attack managed

 private:
  void Watch() {
    alignas(DWORD) char buffer[8192];
    DWORD got = 0;
    while (folder.empty() && ReadDirectoryChangesW(watched_.get(), buffer, sizeof buffer, FALSE,
                                                   FILE_NOTIFY_CHANGE_DIR_NAME, &got, nullptr, nullptr)) {
      for (const char* at = buffer; got > 0;) {
        const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
        const std::wstring name(change->FileName, change->FileNameLength / sizeof(wchar_t));
        if (change->Action == FILE_ACTION_ADDED && name.compare(0, 4, L"tmp-") == 0)
          folder = base_ + "\\" + links::Ansi(name);
        if (!change->NextEntryOffset) break;
        at += change->NextEntryOffset;
      }
    }
    if (folder.empty()) return;
    Attack("renaming the new folder");
    // The copy is written right after; the attempts follow the moment it is there.
    const std::string copy = folder + "\\tmpkelbry316.exe";
    const DWORD deadline = GetTickCount() + driver::kPatience;
    while (!staging::Exists(copy) && static_cast<int>(deadline - GetTickCount()) > 0) SwitchToThread();
    sawCopy = staging::Exists(copy);
    if (!sawCopy) return;
    Attack("renaming the folder once the copy is there");
    if (MoveFileA(copy.c_str(), (copy + ".moved").c_str())) succeeded.push_back("moving the copy");
    if (DeleteFileA(copy.c_str())) succeeded.push_back("deleting the copy");
    const toolkit::UniqueFile writer(CreateFileA(copy.c_str(), GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
    if (writer) succeeded.push_back("opening the copy for writing");
  }
  void Attack(const char* what) {
    if (MoveFileA(folder.c_str(), (folder + "-swapped").c_str())) {
      succeeded.push_back(what);
      MoveFileA((folder + "-swapped").c_str(), folder.c_str());
    }
  }

  std::string base_;
  toolkit::UniqueFile watched_;
  std::thread thread_;
};

TEST_F(RelaunchTest, TheFreshFolderAndTheCopyCannotBeSwappedBeforeTheCopyStarts) {
  series::Layout layout = StageSeries([&](series::Options& o) {
    o.iniFolder = root + "Win Dir\\";
    o.programFile = driver::UninstallExe();
  });
  std::string folder;
  {
    Swapper swapper(series::WindowsTemp());
    ASSERT_TRUE(UninstallWholly(layout));
    folder = swapper.folder;
    EXPECT_TRUE(swapper.sawCopy);
    EXPECT_THAT(swapper.succeeded, ::testing::IsEmpty());
  }
  // Once the copy has started, the first process lets go: the same rename now goes through.
  ASSERT_FALSE(folder.empty());
  copyFolders.push_back(folder + "-later");
  EXPECT_TRUE(MoveFileA(folder.c_str(), (folder + "-later").c_str()));
}

// Whatever someone put where the copy might go beforehand: the whole uninstall still succeeds from a
// fresh folder of its own, and everything staged there stays as it was, byte for byte, unloaded,
// unwritten and unfollowed.
const char* const kPlantedDlls[] = {"shcore.dll", "uxtheme.dll", "version.dll", "msimg32.dll", "dwmapi.dll"};

std::string MarkerDll() {
  const std::string program = driver::UninstallExe();
  return program.substr(0, program.find_last_of('\\') + 1) + "marker.dll";
}

class Squatters {
 public:
  explicit Squatters(const std::string& root) : root_(root) {}
  // Everything planted goes again, also from folders that were there before: a DLL left in the
  // Windows folder's Temp would load into whatever program someone starts from there later.
  ~Squatters() {
    for (const std::string& link : links_) links::RemoveLink(link);
    for (const StagedFile& file : files_) staging::RemoveTree(file.path);
    for (const std::string& marker : markers_) staging::RemoveTree(marker);
    for (const std::string& path : made_) staging::RemoveTree(path);
  }
  Squatters(const Squatters&) = delete;
  Squatters& operator=(const Squatters&) = delete;

  // A folder made beforehand; `removeAfter` for those outside the test's own folder.
  void Folder(const std::string& path, bool removeAfter = false) {
    if (removeAfter && !staging::Exists(path)) made_.insert(made_.begin(), path);
    staging::MakeFolder(path);
    folders_.push_back(path);
  }
  void File(const std::string& path, const std::string& bytes, DWORD attributes = 0) {
    staging::MakeFile(path, bytes, attributes);
    files_.push_back({path, bytes, GetFileAttributesA(path.c_str())});
  }
  void Dlls(const std::string& folder) {
    for (const char* name : kPlantedDlls) {
      const std::string dll = folder + "\\" + name;
      ASSERT_TRUE(CopyFileA(MarkerDll().c_str(), dll.c_str(), FALSE)) << dll;
      files_.push_back({dll, staging::ReadFile(dll), GetFileAttributesA(dll.c_str())});
      markers_.push_back(dll + ".loaded");
    }
  }
  void Link(const std::string& target, const std::string& link) {
    ASSERT_TRUE(links::SymbolicLink(target, link)) << link;
    links_.push_back(link);
  }
  // Something someone else holds open against writes and deletion, as a running program would be.
  void Hold(const std::string& path) { held_.push_back(std::make_unique<staging::HeldOpen>(path)); }
  void Release() { held_.clear(); }

  void ExpectUnchanged() const {
    for (const StagedFile& file : files_) {
      EXPECT_EQ(staging::ReadFile(file.path), file.bytes) << file.path;
      EXPECT_EQ(GetFileAttributesA(file.path.c_str()), file.attributes) << file.path;
    }
    for (const std::string& folder : folders_) EXPECT_TRUE(staging::Exists(folder)) << folder;
    for (const std::string& marker : markers_)
      EXPECT_FALSE(staging::Exists(marker)) << marker << " loaded by " << staging::ReadFile(marker);
    for (const std::string& link : links_) EXPECT_TRUE(staging::Exists(link)) << link;
  }
  // A folder in which nothing may appear.
  void Empty(const std::string& folder) {
    staging::MakeFolder(folder);
    empty_.push_back(folder);
  }
  void ExpectStillEmpty() const {
    for (const std::string& folder : empty_) {
      WIN32_FIND_DATAA found;
      const toolkit::UniqueFind search(FindFirstFileA((folder + "\\*").c_str(), &found));
      int entries = 0;
      if (search) {
        do entries += std::string(found.cFileName) != "." && std::string(found.cFileName) != "..";
        while (FindNextFileA(search.get(), &found));
      }
      EXPECT_EQ(entries, 0) << folder;
    }
  }

 private:
  struct StagedFile {
    std::string path, bytes;
    DWORD attributes;
  };
  std::string root_;
  std::vector<StagedFile> files_;
  std::vector<std::string> folders_, markers_, links_, made_, empty_;
  std::vector<std::unique_ptr<staging::HeldOpen>> held_;
};

// Where the record's ini file lies.
enum class IniFile { InTheTestsFolder, InTheWindowsFolder, Missing };

struct SquatCase {
  const char* name;
  IniFile iniFile;  // in the test's own "Win Dir", in the Windows folder, or named by no record value
  // Stages the squatters; `iniTemp` is "temp" in the ini file's folder (where there is one). The
  // fresh folder is expected beneath the Windows folder's Temp in every case.
  void (*stage)(Squatters& squat, const std::string& root, const std::string& iniTemp);
};

const SquatCase kSquatCases[] = {
    {"DllsInTheWindowsTempTmp", IniFile::InTheWindowsFolder,
     [](Squatters& squat, const std::string&, const std::string&) {
       squat.Folder(series::WindowsTemp() + "\\tmp", true);
       squat.Dlls(series::WindowsTemp() + "\\tmp");
     }},
    {"NoIniFileAndDllsInDriveCTempTmp", IniFile::Missing,
     [](Squatters& squat, const std::string&, const std::string&) {
       for (const std::string& folder : {std::string("C:\\temp"), series::WindowsTemp()}) {
         squat.Folder(folder + "\\tmp", true);
         squat.Dlls(folder + "\\tmp");
       }
     }},
    {"CopyNameIsAFolder", IniFile::InTheTestsFolder,
     [](Squatters& squat, const std::string&, const std::string& iniTemp) {
       squat.Folder(iniTemp + "\\tmp\\tmpkelbry316.exe");
       squat.File(iniTemp + "\\tmp\\tmpkelbry316.exe\\inside.txt", "someone's");
     }},
    {"CopyNameIsAReadOnlyFileWithOtherBytes", IniFile::InTheTestsFolder,
     [](Squatters& squat, const std::string&, const std::string& iniTemp) {
       squat.Folder(iniTemp + "\\tmp");
       squat.File(iniTemp + "\\tmp\\tmpkelbry316.exe", "MZ not our program", FILE_ATTRIBUTE_READONLY);
     }},
    {"CopyNameHeldOpenBySomeoneElse", IniFile::InTheTestsFolder,
     [](Squatters& squat, const std::string&, const std::string& iniTemp) {
       squat.Folder(iniTemp + "\\tmp");
       squat.File(iniTemp + "\\tmp\\tmpkelbry316.exe", "MZ not our program");
       squat.Hold(iniTemp + "\\tmp\\tmpkelbry316.exe");
     }},
    {"CopyNameIsALinkToADecoy", IniFile::InTheTestsFolder,
     [](Squatters& squat, const std::string& root, const std::string& iniTemp) {
       squat.Folder(root + "victim");
       squat.File(root + "victim\\precious.doc", "precious");
       squat.Folder(iniTemp + "\\tmp");
       squat.Link(root + "victim\\precious.doc", iniTemp + "\\tmp\\tmpkelbry316.exe");
     }},
    {"TmpIsALinkToAnotherFolder", IniFile::InTheTestsFolder,
     [](Squatters& squat, const std::string& root, const std::string& iniTemp) {
       squat.Empty(root + "elsewhere");
       squat.Folder(iniTemp);
       squat.Link(root + "elsewhere", iniTemp + "\\tmp");
     }},
    {"TempIsALinkToAnotherFolder", IniFile::InTheTestsFolder,
     [](Squatters& squat, const std::string& root, const std::string& iniTemp) {
       squat.Empty(root + "elsewhere");
       squat.Link(root + "elsewhere", iniTemp);
     }},
    {"AnOldCopyFolderWithPlantedDlls", IniFile::InTheTestsFolder,
     [](Squatters& squat, const std::string&, const std::string& iniTemp) {
       squat.Folder(iniTemp + "\\tmp-0123456789abcdef");
       squat.File(iniTemp + "\\tmp-0123456789abcdef\\tmpkelbry316.exe", "MZ an old copy");
       squat.Dlls(iniTemp + "\\tmp-0123456789abcdef");
     }},
    // The same names where the copy does go, in the Windows folder's Temp: an old copy folder with
    // planted DLLs, and "tmp\tmpkelbry316.exe" as a link to a decoy.
    {"SquattersInTheWindowsTemp", IniFile::InTheTestsFolder,
     [](Squatters& squat, const std::string& root, const std::string&) {
       const std::string old = series::WindowsTemp() + "\\tmp-0123456789abcdef";
       squat.Folder(old, true);
       squat.File(old + "\\tmpkelbry316.exe", "MZ an old copy");
       squat.Dlls(old);
       squat.Folder(root + "victim");
       squat.File(root + "victim\\precious.doc", "precious");
       squat.Folder(series::WindowsTemp() + "\\tmp", true);
       squat.Link(root + "victim\\precious.doc", series::WindowsTemp() + "\\tmp\\tmpkelbry316.exe");
     }},
};

class SquatterTest : public RelaunchTest, public ::testing::WithParamInterface<SquatCase> {};

TEST_P(SquatterTest, NeitherBlocksNorIsUsedWrittenDeletedOrRun) {
  const SquatCase& c = GetParam();
  const std::string windows = places::WindowsFolder();
  const bool iniFileInTheWindowsFolder = c.iniFile == IniFile::InTheWindowsFolder;
  const bool iniFileMissing = c.iniFile == IniFile::Missing;
  const std::string iniFolder = iniFileInTheWindowsFolder ? windows + "\\" : root + "Win Dir\\";
  staging::MakeFolder(iniFolder);
  const bool driveTempThere = staging::Exists("C:\\temp");
  if (!driveTempThere) copyFolders.push_back("C:\\temp");
  series::Layout layout = StageSeries([&](series::Options& o) {
    o.iniFolder = iniFolder;
    o.programFile = driver::UninstallExe();
    if (iniFileMissing) o.leftOut = {"IniFile"};
  });
  const std::string iniTemp = iniFolder + "temp";
  Squatters squat(root);
  c.stage(squat, root, iniTemp);
  const std::vector<std::string> iniTempBefore = series::CopyFoldersIn(iniTemp);
  const std::vector<std::string> windowsTempStaged = series::CopyFoldersIn(series::WindowsTemp());

  driver::Process first(layout.appDir + "UNINST.EXE", "");
  AskAndConfirm(first);
  EXPECT_TRUE(first.WaitForExit());
  HWND copyWindow = WaitForCopy(first.Id());
  ASSERT_TRUE(copyWindow);
  if (iniFileMissing) {
    EXPECT_TRUE(driver::Answer("Information", "&Yes", nullptr, driver::ProcessOf(copyWindow)));
    HWND errorList = driver::ErrorListOf(copyWindow);
    EXPECT_TRUE(driver::WaitUntilShown(errorList));
    EXPECT_THAT(driver::ListItems(errorList), ElementsAre("Could not read inifile from registry.",
                                                          "Could not find or delete ini file", reports::kEndOfLog));
    EXPECT_TRUE(driver::ClickButton(copyWindow, "&Close"));
  } else {
    std::string text;
    EXPECT_TRUE(driver::Answer("Information", "OK", &text, driver::ProcessOf(copyWindow)));
    EXPECT_EQ(text, reports::kSuccess);
  }
  EXPECT_TRUE(driver::WaitForProcessOf(copyWindow));
  squat.Release();

  std::vector<std::string> seriesFiles = layout.files;
  if (iniFileMissing)  // the record does not name it, so it stays
    seriesFiles.erase(std::remove(seriesFiles.begin(), seriesFiles.end(), layout.iniFile), seriesFiles.end());
  EXPECT_TRUE(NoneExist(seriesFiles));
  EXPECT_FALSE(staging::RecordExists());
  squat.ExpectUnchanged();
  squat.ExpectStillEmpty();
  const std::string copy = NewCopy(series::WindowsTemp(), windowsTempStaged);
  EXPECT_TRUE(SameBytes(copy, driver::UninstallExe()));
  // Nothing is made beside the ini file (in the Windows folder, its "temp" is the Windows Temp itself).
  if (!iniFileInTheWindowsFolder) {
    EXPECT_EQ(series::CopyFoldersIn(iniTemp), iniTempBefore);
  }
  if (iniFileInTheWindowsFolder || iniFileMissing) staging::RemoveTree(layout.iniFile);
}

INSTANTIATE_TEST_SUITE_P(Cases, SquatterTest, ::testing::ValuesIn(kSquatCases),
                         [](const ::testing::TestParamInfo<SquatCase>& info) { return info.param.name; });

// The planted DLLs are no empty threat: a program that imports shell32 as most programs do loads at
// least one of them from its own folder while it starts (Wine takes shcore.dll from there, which its
// shell32 loads through shlwapi).
TEST_F(RelaunchTest, PlantedDllsLoadIntoAProgramStartedBesideThem) {
  const std::string folder = root + "planted";
  staging::MakeFolder(folder);
  Squatters squat(root);
  squat.Dlls(folder);
  const std::string built = driver::UninstallExe();
  const std::string program = folder + "\\shell32user.exe";
  ASSERT_TRUE(
      CopyFileA((built.substr(0, built.find_last_of('\\') + 1) + "shell32user.exe").c_str(), program.c_str(), FALSE));
  driver::Process started(program, "");
  EXPECT_TRUE(started.WaitForExit());
  int loaded = 0;
  for (const char* name : kPlantedDlls) {
    const bool marked = staging::Exists(folder + "\\" + name + ".loaded");
    if (marked) std::printf("%s loaded from the program's own folder\n", name);
    loaded += marked;
  }
  EXPECT_GT(loaded, 0);
}

// What a process may load while it starts and shows its window: the DLLs the program imports, those
// they import in turn, and those that system DLLs load by name later (the usual planting targets).
const char* const kProcessDlls[] = {"advapi32.dll", "comctl32.dll", "combase.dll",  "cryptbase.dll", "dwmapi.dll",
                                    "gdi32.dll",    "imm32.dll",    "msimg32.dll",  "msvcrt.dll",    "ole32.dll",
                                    "oleaut32.dll", "propsys.dll",  "rpcrt4.dll",   "sechost.dll",   "shcore.dll",
                                    "shell32.dll",  "shlwapi.dll",  "ucrtbase.dll", "user32.dll",    "uxtheme.dll",
                                    "version.dll",  "win32u.dll",   "winmm.dll"};

// The first process runs from the program folder, which the installer may have left writable. Started
// there as the list of installed programs starts it, through its question, the confirmation and the
// hand-over it loads none of the DLLs planted beside it: while it starts it loads only Known DLLs
// (kernel32, user32, gdi32, advapi32, msvcrt), which Windows takes from the system folder whatever
// lies beside a program, and shell32 and comctl32 (side by side, as the manifest asks) only at their
// first call, once the search is restricted to the system folder. Under Wine, which takes its own
// builtin DLL for most system names even where a file of that name lies beside the program, the
// program loaded shcore.dll from there before it delay-loaded shell32 and comctl32. The record has
// no "UninstallString", so the copy leaves the program folder and what the DLLs marked there alone.
TEST_F(RelaunchTest, NoDllPlantedInTheProgramFolderLoadsIntoTheFirstProcess) {
  series::Layout layout = StageSeries([&](series::Options& o) {
    o.installRoot = root + "Program Files\\Tav\xE9lin Series\\";
    o.programFile = driver::UninstallExe();
    o.leftOut = {"UninstallString"};
  });
  std::vector<std::string> markers;
  for (const char* name : kProcessDlls) {
    const std::string dll = layout.appDir + name;
    ASSERT_TRUE(CopyFileA(MarkerDll().c_str(), dll.c_str(), FALSE)) << dll;
    markers.push_back(dll + ".loaded");
  }
  const std::string program = layout.appDir + "UNINST.EXE";
  driver::Uninstallation run = driver::UninstallAsUser(program, "&Yes", {}, program);
  EXPECT_TRUE(run.asked);
  EXPECT_TRUE(run.firstEnded);
  EXPECT_TRUE(run.copyRanByItself);
  EXPECT_TRUE(run.copyEnded);
  EXPECT_THAT(run.errorList, ElementsAre("Could not read uninstall directory from registry",
                                         "Uninstall aborted at this point", reports::kEndOfLog));
  int loaded = 0;
  for (const std::string& marker : markers)
    if (staging::Exists(marker)) {
      ++loaded;
      ADD_FAILURE() << marker << " written by " << staging::ReadFile(marker);
    }
  std::printf("DLLs loaded from the program folder: %d of %zu planted\n", loaded, markers.size());
}

// A running program's file can be renamed, and another program put at its name: while the question
// shows, a standard user tries that with UNINST.EXE. The program holds its own file from its start,
// so neither the rename nor the plant goes through, and the copy is made of the program's own bytes.
TEST_F(RelaunchTest, TheProgramFileCannotBeSwappedWhileTheQuestionShows) {
  series::Layout layout = StageSeries([&](series::Options& o) {
    o.programFile = driver::UninstallExe();
    o.leftOut = {"UninstallString"};
  });
  const std::string built = driver::UninstallExe();
  const std::string other = built.substr(0, built.find_last_of('\\') + 1) + "shell32user.exe";
  const std::string program = layout.appDir + "UNINST.EXE";
  const std::string moved = layout.appDir + "UNINST.OLD";
  bool renamed = false;
  bool planted = false;
  const driver::Uninstallation run = driver::UninstallAsUser(
      program, "&Yes",
      [&](const char* state, const std::vector<HWND>&) {
        if (std::string(state) != "question") return;
        renamed = MoveFileA(program.c_str(), moved.c_str()) != 0;
        planted = CopyFileA(other.c_str(), program.c_str(), FALSE) != 0;
      },
      program);
  EXPECT_FALSE(renamed);
  EXPECT_FALSE(planted);
  EXPECT_TRUE(run.asked);
  EXPECT_TRUE(run.copyRanByItself);
  EXPECT_THAT(run.errorList, ElementsAre("Could not read uninstall directory from registry",
                                         "Uninstall aborted at this point", reports::kEndOfLog));
  const std::string copy = NewCopy(series::WindowsTemp(), windowsTempBefore);
  const std::string bytes = staging::ReadFile(built);
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(staging::ReadFile(copy) == bytes) << "the copy holds the program's bytes";
  EXPECT_FALSE(staging::ReadFile(copy) == staging::ReadFile(other)) << "the copy holds the planted program";
  EXPECT_TRUE(staging::ReadFile(program) == bytes) << "UNINST.EXE is the program as staged";
}

// The check behind the hold: the file the running image was mapped from is this process's own file,
// and no other program's, however alike.
TEST(RunningImageTest, OnlyTheRunningProgramsOwnFileIsTheRunningImage) {
  char own[MAX_PATH] = "";
  ASSERT_GT(GetModuleFileNameA(nullptr, own, MAX_PATH), 0u);
  for (const std::string& path : {std::string(own), driver::UninstallExe()}) {
    const toolkit::UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(startup::IsRunningImage(file.get()), path == own) << path;
  }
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
