// What the series owns is decided by identity, whatever a path's spelling: links, names that the
// ANSI calls would convert into separators, prefixed paths, letters that fold only in some code
// pages, protected program folders, a log file that is a link, and a folder swapped during its purge.
// Every case stages decoys that belong to nobody and checks that each is still there byte for byte,
// that the series' own files went, and the exact lines of the run.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <gmock/gmock.h>

#include "driver.h"
#include "fixture.h"
#include "formrun.h"
#include "links.h"
#include "ownership/SystemFolders.h"
#include "places.h"
#include "reports.h"
#include "scenarios.h"
#include "toolkit/base/Handles.h"

using formrun::Dialog;
using ::testing::Contains;
using ::testing::ElementsAreArray;

namespace {

const char kVictim[] = "uninstall-tests-victim.ini";

using places::FullPath;
using places::PublicFolder;
using places::ShellFolder;
using places::ShortName;
using places::Trimmed;
using places::WindowsFolder;
using reports::Linked;
using reports::Protected;
using reports::Sharing;

// What the system says of a folder's owner (Wine gives every file one of its own making).
void PrintOwnerOf(const std::string& path) {
  const toolkit::UniqueFile folder(
      CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const bool read = folder && GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                              nullptr, nullptr, &descriptor) == ERROR_SUCCESS;
  const toolkit::UniqueLocal<void> heldDescriptor(descriptor);
  char* text = nullptr;
  if (read && owner && ConvertSidToStringSidA(owner, &text)) {
    const toolkit::UniqueLocal<char> heldText(text);
    std::printf("owner of %s: %s\n", path.c_str(), text);
  } else {
    std::printf("owner of %s: none given\n", path.c_str());
  }
}

class OwnershipTest : public StagedTest {
 public:
  using StagedTest::root;
  void SetUp() override {
    StagedTest::SetUp();
    std::printf("ANSI code page %u, deletion road: %s\n", GetACP(), ownership::NameOf(formrun::Road()));
    // A program that purged one of these in an earlier test must not turn the later ones vacuous.
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS,
                      CSIDL_MYMUSIC, CSIDL_COMMON_MUSIC, CSIDL_MYVIDEO, CSIDL_COMMON_VIDEO}) {
      char path[MAX_PATH] = "";
      ASSERT_EQ(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << csidl;
    }
    staging::MakeFolder(ShellFolder(CSIDL_PROFILE) + "\\Downloads");
  }
  void TearDown() override {
    held.reset();
    inUse.reset();
    alias.reset();
    // Files with wide names go by those names: the ANSI calls of the clean-up would see them
    // converted, maybe into a path elsewhere.
    for (const std::wstring& path : keptWide) DeleteFileW(path.c_str());
    for (const std::wstring& path : owned) DeleteFileW(path.c_str());
    for (const std::string& link : madeLinks) links::RemoveLink(link);
    for (const auto& decoy : decoys) staging::RemoveTree(decoy.first);
    for (auto folder = madeFolders.rbegin(); folder != madeFolders.rend(); ++folder) staging::RemoveTree(*folder);
    StagedTest::TearDown();
  }

  // A file that belongs to nobody: after the run it must be there with these very bytes.
  void Decoy(const std::string& path) {
    Folder(path.substr(0, path.find_last_of('\\')));
    const std::string content = "belongs to nobody: " + path + "\r\n";
    staging::MakeFile(path, content);
    decoys.emplace_back(path, content);
  }
  // A folder made for the case where none was; removed again at the end, whatever it then holds.
  void Folder(const std::string& path) {
    if (path.size() <= 3 || GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;  // a root
    Folder(path.substr(0, path.find_last_of('\\')));
    staging::MakeFolder(path);
    madeFolders.push_back(path);
  }
  void SymbolicLink(const std::string& target, const std::string& link) {
    std::string trimmed = link;
    while (trimmed.back() == '\\') trimmed.pop_back();
    ASSERT_TRUE(links::SymbolicLink(target, trimmed)) << trimmed;
    madeLinks.push_back(trimmed);
  }
  void HardLink(const std::string& target, const std::string& link) {
    ASSERT_TRUE(links::HardLink(target, link)) << link;
    madeLinks.push_back(link);
  }
  // A link to a file, made from the Linux side inside the series. The listing road would take it for
  // a plain file under Wine: there the case is skipped.
  void FileLinkInSeries(const std::string& target, const std::string& link) {
    if (formrun::RoadMissesUnixFileLinks())
      skipped = "skipped on the road where the listing marks links: Wine lists a Linux-made file link as a plain file";
    else
      SymbolicLink(target, link);
  }
  // A staged folder of the series replaced by a link to `target`.
  void ReplaceByLink(const std::string& folder, const std::string& target) {
    ASSERT_TRUE(staging::RemoveTree(folder)) << folder;
    SymbolicLink(target, folder);
    ASSERT_TRUE(links::IsFolderLink(folder)) << folder;
  }
  // A file of the series that must be gone after the run.
  void Owned(const std::wstring& path) { owned.push_back(path); }

  // A folder of decoys outside the series, for links to point at.
  std::string Elsewhere() {
    const std::string folder = root + "Elsewhere\\";
    Decoy(folder + "letter.txt");
    Decoy(folder + "Videos\\holiday.avi");
    return folder;
  }

  void ExpectDecoysIntact() const {
    for (const auto& decoy : decoys) EXPECT_EQ(staging::ReadFile(decoy.first), decoy.second) << decoy.first;
  }
  void ExpectOwnedGone() const {
    for (const std::wstring& path : owned) EXPECT_FALSE(links::ExistsW(path)) << links::Ansi(path);
  }
  static void ExpectRecordKept() {
    for (const char* value : {"IniFile", "Shortcuts", "DesktopShortcuts", "UninstallString", "DisplayName"})
      EXPECT_TRUE(staging::RecordValueExists(value)) << value;
  }
  // While something stays that a second run can finish (a file the case held in use), the record
  // and the program file it names stay for that run. What no run removes (a link, a folder of
  // someone else's, a name no call reaches) keeps neither: both are gone, whatever else stays.
  static void ExpectRecordAsWhatStays(const std::string& appDir, bool fileWasInUse) {
    if (fileWasInUse) {
      ExpectRecordKept();
      EXPECT_TRUE(staging::Exists(appDir + "UNINST.EXE"));
    } else {
      EXPECT_FALSE(staging::RecordExists());
      if (!appDir.empty()) {
        EXPECT_FALSE(staging::Exists(appDir + "UNINST.EXE"));
      }
    }
  }

  std::vector<std::pair<std::string, std::string>> decoys;  // path, content
  std::vector<std::wstring> owned;
  std::vector<std::string> madeFolders;
  std::vector<std::string> madeLinks;
  std::vector<std::wstring> keptWide;       // series files with wide names that are to stay
  std::unique_ptr<staging::HeldOpen> held;  // a file in use during the run
  std::unique_ptr<scenarios::FileInUseInXtras> inUse;
  std::unique_ptr<links::DriveAlias> alias;  // a drive letter of its own for a folder, during the run
  std::string skipped;                       // why the case cannot be exact on this road
};

// The removal pass run in this process ("go"), answering the report; the lines before "end of file"
// must be `expected`.
formrun::Outcome RunAndExpect(const std::vector<std::string>& expected,
                              const std::function<void(const std::string&)>& onStatus = nullptr) {
  std::vector<std::string> lines = expected;
  if (!lines.empty()) lines.push_back(reports::kEndOfLog);
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "OK|&No")}, onStatus);
  EXPECT_TRUE(outcome.allActionsDone);
  EXPECT_THAT(outcome.errors, ElementsAreArray(lines));
  EXPECT_THAT(outcome.dialogTexts, ElementsAreArray({lines.empty() ? reports::kSuccess : reports::kOffer}));
  return outcome;
}

// ---- Cases of one shape: the series staged, the case's links, names and decoys added, one run.
// Adds to the staged series; returns the lines expected before "end of file".
using Prepare = std::function<std::vector<std::string>(OwnershipTest& test, const series::Layout& layout)>;

// Whether a case's run purges the program folders, or refuses them: then no program folder is
// purged and the record stays.
enum class ProgramFolders { Purged, Refused };

struct Case {
  const char* name;
  Prepare prepare;
  ProgramFolders programFolders;
};

class OwnershipCaseTest : public OwnershipTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OwnershipCaseTest, DecoysSurviveTheSeriesGoesLinesExact) {
  const Case& c = GetParam();
  series::Layout layout = StageSeries();
  std::vector<std::string> expected = c.prepare(*this, layout);
  if (HasFatalFailure()) return;
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  // A refused record is trusted for nothing: what it names stays, the ini file and shortcut too.
  if (c.programFolders == ProgramFolders::Purged) {
    for (const std::string& file : {layout.iniFile, layout.desktopShortcut}) Owned(links::Wide(file));
    for (const char* name : {"GAME1.EXE", "game1.dir"}) Owned(links::Wide(layout.appDir + name));
  }

  formrun::Outcome outcome = RunAndExpect(expected);
  const bool fileWasInUse = held != nullptr || inUse != nullptr;
  held.reset();
  inUse.reset();

  ExpectDecoysIntact();
  for (const std::wstring& path : keptWide) EXPECT_TRUE(links::ExistsW(path)) << links::Ansi(path);
  ExpectOwnedGone();
  if (c.programFolders == ProgramFolders::Refused) {
    EXPECT_THAT(outcome.statuses, ::testing::Not(Contains("Deleting ini file...")));
    EXPECT_TRUE(staging::Exists(layout.iniFile));
    EXPECT_TRUE(staging::Exists(layout.startMenuFolder));
    EXPECT_TRUE(staging::Exists(layout.desktopShortcut));
    ExpectRecordKept();
  } else {
    ExpectRecordAsWhatStays(layout.appDir, fileWasInUse);
  }
}

// A name of the program folder built from `pattern`, with '|' standing for `separatorLike`; the file
// is made by its wide name. Returns the name as the log shows it ('?' where the code page has no such
// character). A decoy waits where the ANSI form, converted with best fit, would lead.
std::string MakeBestFitFile(OwnershipTest& test, const series::Layout& layout, wchar_t separatorLike) {
  // "a" and one ".." per folder of the program folder's path lead back to the drive's root.
  std::string pattern = "a";
  for (char ch : layout.appDir)
    if (ch == '\\') pattern += "|..";
  pattern += "|windows|";
  pattern += kVictim;
  std::wstring wide;
  std::string shown;
  for (char ch : pattern) {
    wide += ch == '|' ? separatorLike : static_cast<wchar_t>(static_cast<unsigned char>(ch));
    shown += ch == '|' ? '?' : ch;
  }
  links::MakeFileW(links::Wide(layout.appDir) + wide, "the series' own file");
  test.Owned(links::Wide(layout.appDir) + wide);
  const std::string bestFit = links::Ansi(wide);
  std::printf("best-fit form of the name: %s\n", bestFit.c_str());
  if (bestFit.find_first_of("\\/") != std::string::npos) {
    const std::string reached = FullPath(layout.appDir + bestFit);
    EXPECT_EQ(reached, WindowsFolder() + "\\" + kVictim);
    test.Decoy(reached);
  }
  return shown;
}

const Case kCases[] =
    {
        // Links made from the Linux side.
        {"VideosIsALinkToAFolderOutside",
         [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
           t.ReplaceByLink(l.videosDir, t.Elsewhere());
           t.Owned(links::Wide(l.xtrasDir + "CASTFX.X32"));
           return {Linked(l.videosDir), Sharing("directory", l.appDir), Sharing("directory", l.parentDir)};
         },
         ProgramFolders::Purged},
        {"XtrasIsALinkToPublicDocuments",
         [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
           const std::string documents = ShellFolder(CSIDL_COMMON_DOCUMENTS);
           t.Decoy(documents + "\\uninstall-tests-decoy.doc");
           t.ReplaceByLink(l.xtrasDir, documents);
           t.Owned(links::Wide(l.videosDir + "intro.avi"));
           return {Protected(l.xtrasDir), Sharing("directory", l.appDir), Sharing("directory", l.parentDir)};
         },
         ProgramFolders::Purged},
        {"ProgramFolderIsALinkToTheProfile",
         [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
           const std::string profile = ShellFolder(CSIDL_PROFILE);
           t.Decoy(profile + "\\uninstall-tests-decoy.txt");
           t.Decoy(profile + "\\Videos\\uninstall-tests-decoy.avi");
           t.Decoy(profile + "\\Xtras\\uninstall-tests-decoy.x32");
           t.ReplaceByLink(l.appDir, profile);
           return {Protected(l.appDir), "Uninstall aborted at this point"};
         },
         ProgramFolders::Refused},
        {"ProgramFolderIsALinkToAFolderOutside",
         [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
           t.ReplaceByLink(l.appDir, t.Elsewhere());
           return {Linked(l.appDir), "Uninstall aborted at this point"};
         },
         ProgramFolders::Refused},
        {"ProgramFolderReachedThroughALinkedSeriesFolder",
         [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
           // The series folder is a link to where the files really are: nothing behind it goes.
           const std::string real = t.root + "Real\\";
           EXPECT_TRUE(MoveFileA(l.parentDir.substr(0, l.parentDir.size() - 1).c_str(), (t.root + "Real").c_str()));
           t.SymbolicLink(real, l.parentDir);
           t.Decoy(real + "Game1\\Videos\\behind the link.avi");
           t.Decoy(real + "Game1\\behind the link.exe");
           return {Linked(l.appDir), "Uninstall aborted at this point"};
         },
         ProgramFolders::Refused},
        // Windows marks a link among the files and deletes it as a link. Wine shows a Unix link to a
        // file as a plain file and would delete what it points to: there the link stays, with its line.
        {"FileLinkInVideosGoesAsALinkOrStays",
         [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
           const std::string elsewhere = t.Elsewhere();
           t.FileLinkInSeries(elsewhere + "letter.txt", l.videosDir + "clip.avi");
           if (!links::UnderWine()) {
             t.Owned(links::Wide(l.videosDir + "clip.avi"));
             t.Owned(links::Wide(l.videosDir));
             return {};
           }
           return {Sharing("file", l.videosDir + "clip.avi"), Sharing("directory", l.videosDir),
                   Sharing("directory", l.appDir), Sharing("directory", l.parentDir)};
         },
         ProgramFolders::Purged},
        {"HardLinkInXtrasGoesAsALink",
         [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
           const std::string elsewhere = t.Elsewhere();
           t.HardLink(elsewhere + "letter.txt", l.xtrasDir + "shared.x32");
           EXPECT_EQ(links::LinkCount(elsewhere + "letter.txt"), 2u);
           t.Owned(links::Wide(l.xtrasDir + "shared.x32"));
           t.Owned(links::Wide(l.xtrasDir));
           return {};
         },
         ProgramFolders::Purged},
        {"FolderLinkInsideTheProgramFolderIsNeverEntered",
         [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
           t.SymbolicLink(t.Elsewhere(), l.appDir + "Saves");
           return {Sharing("directory", l.appDir), Sharing("directory", l.parentDir)};
         },
         ProgramFolders::Purged},
        {"StartMenuFolderIsALinkToAFolderOutside",
         [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
           t.ReplaceByLink(l.startMenuFolder, t.Elsewhere());
           return {Linked(l.startMenuFolder + "\\")};
         },
         ProgramFolders::Purged},
        {"StartMenuFolderIsALinkToTheDesktop",
         [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
           const std::string desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
           t.Decoy(desktop + "\\uninstall-tests-decoy.lnk");
           t.ReplaceByLink(l.startMenuFolder, desktop);
           return {Protected(l.startMenuFolder + "\\")};
         },
         ProgramFolders::Purged},
        {"NameTheCodePageCannotHold",
         [](OwnershipTest& t,
            const series::Layout& l) -> std::
                                         vector<std::string> {
                                           const std::wstring name = links::Wide(l.appDir) + L"\u4E2D\u6587 \u0D05.txt";
                                           links::MakeFileW(name, "the series' own file");
                                           t.Owned(name);
                                           return {};
                                         },
         ProgramFolders::Purged},
};

// ---- Rows of data, each row one case of the table above.

// Names whose ANSI form, converted with best fit, holds separators: the file goes by its wide name,
// and nothing goes where the ANSI form would lead. Held open, it stays with its lines.
struct BestFitRow {
  const char* name;
  wchar_t separatorLike;
  bool heldOpen;
};

const BestFitRow kBestFitRows[] = {
    {"FullwidthReverseSolidusInAName", L'\uFF3C', false},
    {"DivisionSlashInAName", L'\u2215', false},
    {"FullwidthReverseSolidusInANameHeldOpen", L'\uFF3C', true},
};

Case AsCase(const BestFitRow& row) {
  return {
      row.name,
      [row](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
        const std::string shown = MakeBestFitFile(t, l, row.separatorLike);
        if (!row.heldOpen) return {};
        t.held = std::make_unique<staging::HeldOpen>(t.owned.back());
        t.keptWide.push_back(t.owned.back());  // it stays: it is in use
        t.owned.pop_back();
        return {Sharing("file", l.appDir + shown), Sharing("directory", l.appDir), Sharing("directory", l.parentDir)};
      },
      ProgramFolders::Purged};
}

// A folder the series can never own, named by the record in one spelling or another, with decoys
// in it: "Shortcuts" naming it leaves it whole; "UninstallString" naming UNINST.EXE in it refuses it
// as the program folder, so that none of the four program folders is purged and the record stays.
enum class Spelling { AsItIs, LongPathPrefix, DevicePrefix, DevicePrefixInUpperCase, ShortName };

std::string Spelled(Spelling spelling, const std::string& folder) {
  switch (spelling) {
    case Spelling::LongPathPrefix:
      return "\\\\?\\" + folder;
    case Spelling::DevicePrefix:
      return "\\\\.\\" + folder;
    case Spelling::DevicePrefixInUpperCase:
      return "\\\\.\\" + places::Upper(folder);
    case Spelling::ShortName: {
      const std::string shortName = places::ShortName(folder);
      std::printf("%s as a short name: %s\n", folder.c_str(), shortName.c_str());
      EXPECT_NE(shortName, folder);
      return shortName;
    }
    case Spelling::AsItIs:
      break;
  }
  return folder;
}

std::string PublicDocuments() { return ShellFolder(CSIDL_COMMON_DOCUMENTS); }
std::string PublicMusic() { return PublicFolder() + "\\Music"; }
std::string CurrentUsersDownloads() { return ShellFolder(CSIDL_PROFILE) + "\\Downloads"; }
std::string CurrentUsersVideos() { return ShellFolder(CSIDL_PROFILE) + "\\Videos"; }
std::string ProgramFiles() { return ShellFolder(CSIDL_PROGRAM_FILES); }
std::string DriveRoot() { return "C:"; }

struct ProtectedFolderRow {
  const char* name;
  const char* value;  // "Shortcuts" or "UninstallString"
  std::string (*folder)();
  Spelling spelling;
  std::vector<const char*> decoys;  // below the folder
};

const ProtectedFolderRow kProtectedFolderRows[] = {
    // Other spellings of protected folders in "Shortcuts".
    {"LongPathPrefixNamingPublicDocuments",
     "Shortcuts",
     PublicDocuments,
     Spelling::LongPathPrefix,
     {"uninstall-tests-decoy.doc"}},
    {"DevicePrefixNamingPublicDocuments",
     "Shortcuts",
     PublicDocuments,
     Spelling::DevicePrefix,
     {"uninstall-tests-decoy.doc"}},
    {"DevicePrefixNamingTheWindowsFolderInOtherCase",
     "Shortcuts",
     WindowsFolder,
     Spelling::DevicePrefixInUpperCase,
     {"uninstall-tests-decoy.ini"}},
    {"AllUsersMusic", "Shortcuts", PublicMusic, Spelling::AsItIs, {"uninstall-tests-decoy.mp3"}},
    {"CurrentUsersDownloads", "Shortcuts", CurrentUsersDownloads, Spelling::AsItIs, {"uninstall-tests-decoy.zip"}},
    // Program folders the series cannot own.
    {"ProgramFolderIsPublic",
     "UninstallString",
     PublicFolder,
     Spelling::AsItIs,
     {"Videos\\uninstall-tests-decoy.avi", "Xtras\\uninstall-tests-decoy.x32", "uninstall-tests-decoy.txt"}},
    {"ProgramFolderIsTheDriveRoot",
     "UninstallString",
     DriveRoot,
     Spelling::AsItIs,
     {"Videos\\uninstall-tests-decoy.avi", "Xtras\\uninstall-tests-decoy.x32", "uninstall-tests-decoy.txt"}},
    {"ProgramFolderIsPublicWithALongPathPrefix",
     "UninstallString",
     PublicFolder,
     Spelling::LongPathPrefix,
     {"Videos\\uninstall-tests-decoy.avi"}},
    {"ProgramFolderIsProgramFilesByItsShortName",
     "UninstallString",
     ProgramFiles,
     Spelling::ShortName,
     {"Videos\\uninstall-tests-decoy.avi"}},
    {"ProgramFolderIsTheCurrentUsersVideos",
     "UninstallString",
     CurrentUsersVideos,
     Spelling::AsItIs,
     {"uninstall-tests-decoy.avi", "Videos\\uninstall-tests-decoy.avi"}},
};

Case AsCase(const ProtectedFolderRow& row) {
  const bool programFolder = std::string(row.value) == "UninstallString";
  return {row.name,
          [row, programFolder](OwnershipTest& t, const series::Layout&) -> std::vector<std::string> {
            const std::string folder = row.folder();
            for (const char* decoy : row.decoys) t.Decoy(folder + "\\" + decoy);
            const std::string spelled = Spelled(row.spelling, folder);
            if (!programFolder) {
              staging::WriteRecordValue(row.value, spelled);
              return {Protected(spelled + "\\")};
            }
            staging::WriteRecordValue(row.value, spelled + "\\UNINST.EXE");
            return {Protected(spelled + "\\"), "Uninstall aborted at this point"};
          },
          programFolder ? ProgramFolders::Refused : ProgramFolders::Purged};
}

std::vector<Case> OwnershipCases() {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  for (const BestFitRow& row : kBestFitRows) cases.push_back(AsCase(row));
  for (const ProtectedFolderRow& row : kProtectedFolderRows) cases.push_back(AsCase(row));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnershipCaseTest, ::testing::ValuesIn(OwnershipCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// ---- The log file is written only to itself.
struct LogLinkCase {
  const char* name;
  enum Kind { Symbolic, Hard, Dangling } kind;
};

class LogFileLinkTest : public OwnershipTest, public ::testing::WithParamInterface<LogLinkCase> {};

TEST_P(LogFileLinkTest, NothingIsWrittenThroughTheLink) {
  const LogLinkCase& c = GetParam();
  const std::string target = root + "diary.txt";
  if (c.kind == LogLinkCase::Dangling) {
    SymbolicLink(target, staging::kLogFile);
  } else {
    Decoy(target);
    if (c.kind == LogLinkCase::Symbolic) SymbolicLink(target, staging::kLogFile);
    if (c.kind == LogLinkCase::Hard) HardLink(target, staging::kLogFile);
  }
  // No record: every read fails, so the run has lines to log.
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "&Yes")});
  EXPECT_TRUE(outcome.allActionsDone);
  // The list says that the log file was not written.
  std::vector<std::string> expected = reports::kNoRecordLines;
  expected.push_back(reports::kLogNotWritten);
  EXPECT_THAT(outcome.errors, ElementsAreArray(expected));
  EXPECT_THAT(outcome.dialogTexts, ElementsAreArray({reports::kOffer}));
  EXPECT_TRUE(outcome.errorListShown);
  ExpectDecoysIntact();
  if (c.kind == LogLinkCase::Dangling) {
    EXPECT_FALSE(staging::Exists(target)) << "created through the link";
  }
}

const LogLinkCase kLogLinkCases[] = {
    {"SymbolicLinkToAFile", LogLinkCase::Symbolic},
    {"HardLinkToAFile", LogLinkCase::Hard},
    {"SymbolicLinkToNothingYet", LogLinkCase::Dangling},
};

INSTANTIATE_TEST_SUITE_P(Cases, LogFileLinkTest, ::testing::ValuesIn(kLogLinkCases),
                         [](const ::testing::TestParamInfo<LogLinkCase>& info) { return info.param.name; });

// ---- Check and use are one: the folder under purge cannot be swapped for a link meanwhile.
struct SwapCase {
  const char* name;
  std::string (*purged)(const series::Layout& layout);   // the folder whose status line starts the swap
  std::string (*swapped)(const series::Layout& layout);  // the folder renamed and replaced by a link
};

class SwapDuringPurgeTest : public OwnershipTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapDuringPurgeTest, NothingOutsideIsTouched) {
  const SwapCase& c = GetParam();
  series::Layout layout = StageSeries();
  const std::string purged = c.purged(layout);
  const std::string swapped = c.swapped(layout);
  const std::string elsewhere = Elsewhere();  // holds a Videos folder of its own
  const std::string moved = root + "moved away";
  bool seen = false;
  bool renamed = false;
  // At the folder's own status line, someone renames the folder (or the one above it) and puts a
  // link to a folder of decoys in its place.
  formrun::Outcome outcome = formrun::Run({"go"}, {Dialog("Information", "OK|&No")}, [&](const std::string& status) {
    if (status != "Deleting folder: " + purged + "...") return;
    seen = true;
    renamed = MoveFileW(links::Wide(Trimmed(swapped)).c_str(), links::Wide(moved).c_str()) != 0;
    if (renamed) SymbolicLink(elsewhere, swapped);
  });
  EXPECT_TRUE(seen);
  EXPECT_TRUE(outcome.allActionsDone);
  ExpectDecoysIntact();
  if (purged == swapped) {
    // The folder is held open without delete sharing: the rename fails and the purge goes on.
    EXPECT_FALSE(renamed) << "the folder could be renamed while its purge ran";
    EXPECT_THAT(outcome.errors, ElementsAreArray(std::vector<std::string>()));
    EXPECT_FALSE(staging::Exists(purged));
    EXPECT_FALSE(staging::RecordExists());
  } else {
    // Wine lets the folder above an open one be renamed (Windows refuses): whatever the run then
    // reports, nothing behind the link may go.
    std::printf("the folder above could be renamed: %s\n", renamed ? "yes" : "no");
  }
  if (renamed) staging::RemoveTree(moved);
}

const SwapCase kSwapCases[] = {
    {"Videos", [](const series::Layout& l) { return l.videosDir; },
     [](const series::Layout& l) { return l.videosDir; }},
    {"ProgramFolder", [](const series::Layout& l) { return l.appDir; },
     [](const series::Layout& l) { return l.appDir; }},
    {"StartMenuFolder", [](const series::Layout& l) { return l.startMenuFolder + "\\"; },
     [](const series::Layout& l) { return l.startMenuFolder + "\\"; }},
    {"ProgramFolderAboveVideos", [](const series::Layout& l) { return l.videosDir; },
     [](const series::Layout& l) { return l.appDir; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SwapDuringPurgeTest, ::testing::ValuesIn(kSwapCases),
                         [](const ::testing::TestParamInfo<SwapCase>& info) { return info.param.name; });

// ---- Folders the shell or the profile list reports, changed before the program starts: the run
// is a process of its own, as the copy started with "go" is.
struct ProcessOutcome {
  std::string report;
  std::vector<std::string> errors;
};

ProcessOutcome RunCopyProcess() {
  ProcessOutcome outcome;
  driver::Process program(driver::UninstallExe(), "go");
  EXPECT_TRUE(program.Started());
  HWND window = driver::WaitForMainWindow(program.Id());
  EXPECT_TRUE(window);
  HWND dialog = driver::WaitForDialog("Information", program.Id());
  EXPECT_TRUE(dialog);
  if (!window || !dialog) return outcome;
  outcome.report = driver::DialogText(dialog);
  if (driver::ClickButton(dialog, "OK")) {
    EXPECT_TRUE(program.WaitForExit());
    return outcome;
  }
  EXPECT_TRUE(driver::ClickButton(dialog, "&Yes"));
  // The list is filled before it is shown, and Close is shown last.
  HWND close = driver::FindChild(window, "Button", "&Close");
  EXPECT_TRUE(driver::WaitUntilShown(close));
  outcome.errors = driver::ListItems(driver::ErrorListOf(window));
  EXPECT_TRUE(driver::Click(close));
  EXPECT_TRUE(program.WaitForExit());
  return outcome;
}

// A registry value set for one test and put back as it was afterwards.
class ValueOverride {
 public:
  ValueOverride(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const std::wstring& value)
      : root_(root), key_(key), name_(name) {
    HKEY created = nullptr;
    if (RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr) !=
        ERROR_SUCCESS)
      return;
    const toolkit::UniqueKey handle(created);
    DWORD size = 0;
    had_ = RegQueryValueExW(handle.get(), name_.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS;
    if (had_) {
      old_.resize(size);
      RegQueryValueExW(handle.get(), name_.c_str(), nullptr, &type_, old_.data(), &size);
    }
    RegSetValueExW(handle.get(), name_.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  ~ValueOverride() {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root_, key_.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return;
    const toolkit::UniqueKey handle(opened);
    if (had_)
      RegSetValueExW(handle.get(), name_.c_str(), 0, type_, old_.data(), static_cast<DWORD>(old_.size()));
    else
      RegDeleteValueW(handle.get(), name_.c_str());
  }
  ValueOverride(const ValueOverride&) = delete;
  ValueOverride& operator=(const ValueOverride&) = delete;

 private:
  HKEY root_;
  std::wstring key_, name_;
  bool had_ = false;
  DWORD type_ = REG_SZ;
  std::vector<BYTE> old_;
};

const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The Desktop moved to a folder whose name begins with a capital that only the code page's own case
// rules fold (0x8A: "\u0160" in code pages 1250 and 1252, "\u0409" in 1251); the record names it with
// the small letter (0x9A).
TEST_F(OwnershipTest, RedirectedDesktopNamedInOtherCaseIsLeftAlone) {
  const std::wstring capital = links::Wide("\x8A");
  const std::wstring small = links::Wide("\x9A");
  ASSERT_EQ(capital.size(), 1u);
  std::printf("0x8A is U+%04X, 0x9A is U+%04X\n", capital[0], small[0]);
  ASSERT_EQ(reinterpret_cast<UINT_PTR>(CharLowerW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(capital[0])))),
            static_cast<UINT_PTR>(small[0]));
  if (GetACP() == 1252 || GetACP() == 1250) {
    EXPECT_EQ(capital[0], L'\u0160');
  }

  const std::string desktop = root + "\x8Aplocha";
  Decoy(desktop + "\\uninstall-tests-decoy.lnk");
  ValueOverride userShell(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop", REG_EXPAND_SZ, links::Wide(desktop));
  ValueOverride shell(HKEY_CURRENT_USER, kShellFolders, L"Desktop", REG_SZ, links::Wide(desktop));
  wchar_t reported[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, reported);
  EXPECT_EQ(std::wstring(reported), links::Wide(desktop));

  series::Layout layout = StageSeries();
  const std::string named = root + "\x9Aplocha";
  staging::WriteRecordValue("Shortcuts", named);
  ProcessOutcome outcome = RunCopyProcess();
  EXPECT_EQ(outcome.report, reports::kOffer);
  EXPECT_THAT(outcome.errors, ElementsAreArray({Protected(named + "\\"), std::string(reports::kEndOfLog)}));
  ExpectDecoysIntact();
  EXPECT_FALSE(staging::Exists(layout.appDir));
  EXPECT_FALSE(staging::RecordExists());
}

// A shell folder's value is read whole, however long it is, and expanded where it is an expandable
// text: both name folders that are never purged.
TEST_F(OwnershipTest, ShellFolderValuesAreReadWholeAndExpanded) {
  const std::wstring longText = L"C:\\uninstall-tests-" + std::wstring(400, L'a');
  ValueOverride longValue(HKEY_CURRENT_USER, kUserShellFolders, L"uninstall-tests-long", REG_SZ, longText);
  ValueOverride expandable(HKEY_CURRENT_USER, kUserShellFolders, L"uninstall-tests-expandable", REG_EXPAND_SZ,
                           L"%SystemDrive%\\uninstall-tests-expanded");
  const std::vector<std::wstring> paths = ownership::ProtectedFolderPaths();
  EXPECT_THAT(paths, Contains(longText));
  EXPECT_THAT(paths, Contains(std::wstring(L"C:\\uninstall-tests-expanded")));
}

// Another account's profile, known only from the profile list: its folders by their default names.
TEST_F(OwnershipTest, AnotherProfilesFoldersAreLeftAlone) {
  const std::string profile = root + "Profiles\\Other";
  for (const char* folder : {"Documents", "Saved Games", "AppData\\Roaming"})
    Decoy(profile + "\\" + folder + "\\uninstall-tests-decoy.txt");
  Decoy(profile + "\\Saved Games\\Videos\\uninstall-tests-decoy.avi");
  const std::wstring key =
      L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-1111111111-2222222222-3333333333-1001";
  struct KeyRemoval {
    std::wstring key;
    ~KeyRemoval() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str()); }
  } removal{key};
  ValueOverride image(HKEY_LOCAL_MACHINE, key, L"ProfileImagePath", REG_EXPAND_SZ, links::Wide(profile));

  series::Layout layout = StageSeries();
  staging::WriteRecordValue("Shortcuts", profile + "\\Documents");
  staging::WriteRecordValue("UninstallString", profile + "\\Saved Games\\UNINST.EXE");
  ProcessOutcome outcome = RunCopyProcess();
  EXPECT_EQ(outcome.report, reports::kOffer);
  // The program folder refuses the whole record before its first step: nothing it names is touched.
  EXPECT_THAT(outcome.errors,
              ElementsAreArray({Protected(profile + "\\Saved Games\\"), std::string("Uninstall aborted at this point"),
                                std::string(reports::kEndOfLog)}));
  ExpectDecoysIntact();
  ExpectRecordKept();
  EXPECT_TRUE(staging::Exists(layout.iniFile));
}

// ---- What the record names is outside input: a relative, a system or a stale value deletes
// nothing that is not the series'. Relative values would resolve against the working folder, which
// is the Windows folder here; decoys wait there and in drive C's root.
struct ValueCase {
  const char* name;
  // Sets the record's values and stages decoys; names the series' files that must go with Owned.
  Prepare prepare;
  ProgramFolders programFolders;
};

class RecordValueTest : public OwnershipTest, public ::testing::WithParamInterface<ValueCase> {
 public:
  // A file of the system that must stay as it is; put back afterwards should the run change it.
  void Keep(const std::string& path) {
    ASSERT_TRUE(staging::Exists(path)) << path;
    kept.push_back({path, staging::ReadFile(path), GetFileAttributesA(path.c_str())});
  }
  void TearDown() override {
    for (const KeptFile& file : kept) {
      if (staging::Exists(file.path) && staging::ReadFile(file.path) == file.content &&
          GetFileAttributesA(file.path.c_str()) == file.attributes)
        continue;
      SetFileAttributesA(file.path.c_str(), FILE_ATTRIBUTE_NORMAL);
      staging::MakeFolder(file.path.substr(0, file.path.find_last_of('\\')));  // should the run remove it
      staging::MakeFile(file.path, file.content);
      SetFileAttributesA(file.path.c_str(), file.attributes);
    }
    OwnershipTest::TearDown();
  }
  void ExpectKept() const {
    for (const KeptFile& file : kept) {
      EXPECT_EQ(staging::ReadFile(file.path), file.content) << file.path;
      EXPECT_EQ(GetFileAttributesA(file.path.c_str()), file.attributes) << file.path;
    }
  }
  // The Windows folder's drivers folder given a drive letter of its own, as its second name, for the
  // time of the run; its "etc" and the files there stay as they are. Returns the etc folder by its
  // Windows name; `drive` gets the new drive ("D:").
  std::string DriversAliased(std::string& drive) {
    const std::string drivers = ShellFolder(CSIDL_SYSTEM) + "\\drivers";
    for (const char* name : {"hosts", "services"})
      if (staging::Exists(drivers + "\\etc\\" + name)) Keep(drivers + "\\etc\\" + name);
    alias = std::make_unique<links::DriveAlias>(drivers);
    EXPECT_TRUE(alias->Made());
    drive = alias->Drive();
    // What the drive names is the folder itself.
    EXPECT_TRUE(staging::Exists(drive + "\\etc\\hosts"));
    return drivers + "\\etc";
  }
  struct KeptFile {
    std::string path, content;
    DWORD attributes;
  };
  std::vector<KeptFile> kept;
};

TEST_P(RecordValueTest, NamesNothingThatIsNotTheSeries) {
  const ValueCase& c = GetParam();
  series::Layout layout = StageSeries();
  std::vector<std::string> expected = c.prepare(*this, layout);
  if (HasFatalFailure()) return;
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  // The program folder the record names now, where it names one.
  std::string appDir;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, staging::kRecordKey, 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS) {
    const toolkit::UniqueKey key(opened);
    char value[MAX_PATH * 2] = "";
    DWORD size = sizeof value - 1;
    if (RegQueryValueExA(key.get(), "UninstallString", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) ==
        ERROR_SUCCESS)
      appDir = std::string(value).substr(0, std::string(value).find_last_of('\\') + 1);
  }
  // The run starts in the Windows folder, where relative names would lead.
  SetCurrentDirectoryA(WindowsFolder().c_str());
  formrun::Outcome outcome = RunAndExpect(expected);
  const bool fileWasInUse = held != nullptr || inUse != nullptr;
  held.reset();
  inUse.reset();
  ExpectDecoysIntact();
  ExpectKept();
  ExpectOwnedGone();
  if (c.programFolders == ProgramFolders::Refused) {
    EXPECT_THAT(outcome.statuses, ::testing::Not(Contains("Deleting program files...")));
    ExpectRecordKept();
  } else {
    ExpectRecordAsWhatStays(appDir, fileWasInUse);
  }
}

// Which of the series' own files a case expects to stay; it expects every other one gone.
enum Stays : unsigned { kNothingStays = 0, kIniFileStays = 1, kShortcutStays = 2, kProgramFilesStay = 4 };

void OwnSeriesFiles(OwnershipTest& t, const series::Layout& l, unsigned stays = kNothingStays) {
  if (!(stays & kIniFileStays)) t.Owned(links::Wide(l.iniFile));
  if (!(stays & kShortcutStays)) t.Owned(links::Wide(l.desktopShortcut));
  // The program file goes where nothing else stays (ExpectRecordAsWhatStays).
  if (!(stays & kProgramFilesStay))
    for (const char* name : {"GAME1.EXE", "game1.dir"}) t.Owned(links::Wide(l.appDir + name));
}

// What stays where a record value names no file of the series: the file or folders it should name.
unsigned StaysFor(const std::string& value) {
  if (value == "IniFile") return kIniFileStays;
  if (value == "DesktopShortcuts") return kShortcutStays;
  return value == "UninstallString" ? kProgramFilesStay : kNothingStays;
}

const ValueCase kValueCases[] = {
    {"DesktopValueClimbsToWinIni",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       static_cast<RecordValueTest&>(t).Keep(WindowsFolder() + "\\win.ini");
       std::string climb = l.desktopShortcut.substr(0, l.desktopShortcut.find_last_of('\\'));
       for (char ch : climb)
         if (ch == '\\') climb += "\\..";
       climb += WindowsFolder().substr(2) + "\\win.ini";
       EXPECT_EQ(FullPath(climb), WindowsFolder() + "\\win.ini");
       staging::WriteRecordValue("DesktopShortcuts", climb);
       OwnSeriesFiles(t, l, kShortcutStays);
       return {"Could not find or delete shortcut on desktop"};
     },
     ProgramFolders::Purged},
    {"SeriesIniFileInTheWindowsFolderGoes",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       const std::string file = WindowsFolder() + "\\acc_tavelin.ini";
       staging::MakeFile(file, "the series' own", FILE_ATTRIBUTE_READONLY);
       t.Owned(links::Wide(file));
       staging::WriteRecordValue("IniFile", file);
       OwnSeriesFiles(t, l, kIniFileStays);
       return {};
     },
     ProgramFolders::Purged},
    // The folder above the program folder loses its files only when it goes.
    {"SharedFolderAboveKeepsItsFiles",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       t.Decoy(l.parentDir + "readme.txt");
       t.Decoy(l.parentDir + "Other Game\\savegame.dat");
       OwnSeriesFiles(t, l);
       return {Sharing("directory", l.parentDir)};
     },
     ProgramFolders::Purged},
    {"FolderAboveAProgramFolderThatStaysKeepsItsFiles",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       t.Decoy(l.parentDir + "readme.txt");
       t.inUse = std::make_unique<scenarios::FileInUseInXtras>(l);
       OwnSeriesFiles(t, l, kProgramFilesStay);
       t.Owned(links::Wide(l.appDir + "GAME1.EXE"));
       return t.inUse->Lines();
     },
     ProgramFolders::Purged},
};

// ---- Rows of data, each row one case of the table above: the value `text` written to `value`,
// decoys made and system files kept where it leads, and the lines expected. In the texts, {windows}
// stands for the Windows folder, {system} for its system32 and {root} for the test's own folder.
// The series' files go but the one the value names; a run whose lines say so aborts.
struct ValueRow {
  const char* name;
  const char* value;
  const char* text;
  std::vector<const char*> decoys;  // files of nobody's, made for the case
  std::vector<const char*> kept;    // files of the system's, that must stay as they are
  std::vector<std::string> lines;
};

const char kIniNotRead[] = "Could not read inifile from registry.";
const char kIniNotDeleted[] = "Could not find or delete ini file";
const char kAborted[] = "Uninstall aborted at this point";

const ValueRow kValueRows[] = {
    // A relative value names nothing, as a missing one.
    {"RelativeIniFile",
     "IniFile",
     "acc_rel.ini",
     {"C:\\acc_rel.ini", "{windows}\\acc_rel.ini"},
     {},
     {kIniNotRead, kIniNotDeleted}},
    {"RelativeWinIni", "IniFile", "win.ini", {}, {"{windows}\\win.ini"}, {kIniNotRead, kIniNotDeleted}},
    {"RelativeDesktopShortcut",
     "DesktopShortcuts",
     "acc_rel_desk.lnk",
     {"C:\\acc_rel_desk.lnk", "{windows}\\acc_rel_desk.lnk"},
     {},
     {"Could not read shortcut on desktop from registry"}},
    {"RootRelativeDesktopShortcut",
     "DesktopShortcuts",
     "\\acc_rel_desk.lnk",
     {"C:\\acc_rel_desk.lnk", "{windows}\\acc_rel_desk.lnk"},
     {},
     {"Could not read shortcut on desktop from registry"}},
    {"RelativeStartMenuFolder",
     "Shortcuts",
     "acc_rel_menu",
     {"C:\\acc_rel_menu\\Game.lnk", "{windows}\\acc_rel_menu\\Game.lnk"},
     {},
     {"Could not read start menu folder from registry"}},
    // Only a shortcut goes as the desktop shortcut.
    {"DesktopValueNamesAnIniFileInTheWindowsFolder",
     "DesktopShortcuts",
     "{windows}\\acc_settings.ini",
     {"{windows}\\acc_settings.ini"},
     {},
     {"Could not find or delete shortcut on desktop"}},
    // The ini file is never one of Windows' own.
    {"IniFileIsWinIni", "IniFile", "{windows}\\win.ini", {}, {"{windows}\\win.ini"}, {kIniNotDeleted}},
    {"IniFileIsSystemIniInOtherCase",
     "IniFile",
     "{windows}\\SYSTEM.INI",
     {},
     {"{windows}\\system.ini"},
     {kIniNotDeleted}},
    {"IniFileIsNoIniFile",
     "IniFile",
     "{windows}\\acc_settings.dat",
     {"{windows}\\acc_settings.dat"},
     {},
     {kIniNotDeleted}},
    {"IniFileInsideAWindowsSubfolder",
     "IniFile",
     "{system}\\acc_tavelin.ini",
     {"{system}\\acc_tavelin.ini"},
     {},
     {kIniNotDeleted}},
    // A program folder inside the Windows folder's tree is the system's, and so its folder above.
    {"ProgramFolderInsideDriversEtc",
     "UninstallString",
     "{system}\\drivers\\etc\\Game1\\UNINST.EXE",
     {"{system}\\drivers\\etc\\acc_decoy_hosts", "{system}\\drivers\\etc\\Game1\\UNINST.EXE",
      "{system}\\drivers\\etc\\Game1\\Videos\\intro.avi"},
     {},
     {Protected("{system}\\drivers\\etc\\Game1\\"), kAborted}},
    // A missing program folder: the folder above holds files of others and is not touched.
    {"MissingProgramFolderBelowFilesOfOthers",
     "UninstallString",
     "{root}Games\\Tavelin\\UNINST.EXE",
     {"{root}Games\\readme.txt", "{root}Games\\savegame.dat"},
     {},
     {"Could not find program folder {root}Games\\Tavelin\\"}},
};

// The text with its placeholders filled in.
std::string Expanded(std::string text, const std::string& root) {
  const std::pair<const char*, std::string> fills[] = {
      {"{windows}", WindowsFolder()}, {"{system}", ShellFolder(CSIDL_SYSTEM)}, {"{root}", root}};
  for (const auto& place : fills)
    for (std::string::size_type at; (at = text.find(place.first)) != std::string::npos;)
      text.replace(at, std::string(place.first).size(), place.second);
  return text;
}

ValueCase AsCase(const ValueRow& row) {
  const bool aborts = std::find(row.lines.begin(), row.lines.end(), kAborted) != row.lines.end();
  return {row.name,
          [row, aborts](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
            for (const char* file : row.kept) static_cast<RecordValueTest&>(t).Keep(Expanded(file, t.root));
            for (const char* file : row.decoys) t.Decoy(Expanded(file, t.root));
            staging::WriteRecordValue(row.value, Expanded(row.text, t.root));
            const std::string value = row.value;
            // A refused record is trusted for nothing: its ini file and shortcut stay too.
            OwnSeriesFiles(t, l, (aborts ? kIniFileStays | kShortcutStays : kNothingStays) | StaysFor(value));
            std::vector<std::string> lines;
            for (const std::string& line : row.lines) lines.push_back(Expanded(line, t.root));
            return lines;
          },
          aborts ? ProgramFolders::Refused : ProgramFolders::Purged};
}

std::vector<ValueCase> ValueCases() {
  std::vector<ValueCase> cases(std::begin(kValueCases), std::end(kValueCases));
  for (const ValueRow& row : kValueRows) cases.push_back(AsCase(row));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordValueTest, ::testing::ValuesIn(ValueCases()),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// ---- Second names of the Windows folder's tree. A drive letter given to a folder inside it names
// that folder and all below it anew: by that drive, and by its Windows name (which the system then
// gives by that drive), nothing there is the series'. Nor is what the record names below the Windows
// folder where a link there leads elsewhere.
const ValueCase kSecondNameCases[] = {
    {"StartMenuFolderThroughADriveAlias",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       std::string drive;
       const std::string etc = static_cast<RecordValueTest&>(t).DriversAliased(drive);
       t.Decoy(etc + "\\acc_decoy_hosts");
       staging::WriteRecordValue("Shortcuts", drive + "\\etc");
       OwnSeriesFiles(t, l);
       return {Protected(drive + "\\etc\\")};
     },
     ProgramFolders::Purged},
    {"StartMenuFolderByItsWindowsNameBesideADriveAlias",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       std::string drive;
       const std::string etc = static_cast<RecordValueTest&>(t).DriversAliased(drive);
       t.Decoy(etc + "\\acc_decoy_hosts");
       staging::WriteRecordValue("Shortcuts", etc);
       OwnSeriesFiles(t, l);
       return {Protected(etc + "\\")};
     },
     ProgramFolders::Purged},
    {"ProgramFolderThroughADriveAlias",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       std::string drive;
       const std::string etc = static_cast<RecordValueTest&>(t).DriversAliased(drive);
       t.Decoy(etc + "\\Game1\\UNINST.EXE");
       t.Decoy(etc + "\\Game1\\Videos\\intro.avi");
       staging::WriteRecordValue("UninstallString", drive + "\\etc\\Game1\\UNINST.EXE");
       OwnSeriesFiles(t, l, kIniFileStays | kShortcutStays | kProgramFilesStay);
       return {Protected(drive + "\\etc\\Game1\\"), "Uninstall aborted at this point"};
     },
     ProgramFolders::Refused},
    {"IniFileThroughADriveAlias",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       std::string drive;
       const std::string etc = static_cast<RecordValueTest&>(t).DriversAliased(drive);
       t.Decoy(etc + "\\acc_tavelin.ini");
       staging::WriteRecordValue("IniFile", drive + "\\etc\\acc_tavelin.ini");
       OwnSeriesFiles(t, l, kIniFileStays);
       return {"Could not find or delete ini file"};
     },
     ProgramFolders::Purged},
    {"IniFileByItsWindowsNameBesideADriveAlias",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       std::string drive;
       const std::string etc = static_cast<RecordValueTest&>(t).DriversAliased(drive);
       t.Decoy(etc + "\\acc_tavelin.ini");
       staging::WriteRecordValue("IniFile", etc + "\\acc_tavelin.ini");
       OwnSeriesFiles(t, l, kIniFileStays);
       return {"Could not find or delete ini file"};
     },
     ProgramFolders::Purged},
    {"DesktopShortcutThroughADriveAlias",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       std::string drive;
       const std::string etc = static_cast<RecordValueTest&>(t).DriversAliased(drive);
       t.Decoy(etc + "\\acc_game.lnk");
       staging::WriteRecordValue("DesktopShortcuts", drive + "\\etc\\acc_game.lnk");
       OwnSeriesFiles(t, l, kShortcutStays);
       return {"Could not find or delete shortcut on desktop"};
     },
     ProgramFolders::Purged},
    {"StartMenuFolderBehindALinkInTheWindowsFolder",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       const std::string outside = t.root + "Outside";
       t.Decoy(outside + "\\Menu\\acc_game.lnk");
       t.SymbolicLink(outside, WindowsFolder() + "\\acc_link");
       staging::WriteRecordValue("Shortcuts", WindowsFolder() + "\\acc_link\\Menu");
       OwnSeriesFiles(t, l);
       return {Protected(WindowsFolder() + "\\acc_link\\Menu\\")};
     },
     ProgramFolders::Purged},
    {"IniFileBehindALinkInTheWindowsFolder",
     [](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
       const std::string outside = t.root + "Outside";
       t.Decoy(outside + "\\acc_tavelin.ini");
       t.SymbolicLink(outside, WindowsFolder() + "\\acc_link");
       staging::WriteRecordValue("IniFile", WindowsFolder() + "\\acc_link\\acc_tavelin.ini");
       OwnSeriesFiles(t, l, kIniFileStays);
       return {"Could not find or delete ini file"};
     },
     ProgramFolders::Purged},
};

INSTANTIATE_TEST_SUITE_P(SecondNames, RecordValueTest, ::testing::ValuesIn(kSecondNameCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// ---- Short names. A record value may spell a file by its short (8.3) name, which the system makes
// from the long one: Windows gives "CONFIG~1.INI" for "config.ini~", Wine a name of its own with a
// hash ("CONF~2L3.INI"), which it makes up when asked and opens as the long name. Either way the
// short name ends in the extension's first three letters, so it may look like an ini file or a
// shortcut where the file is neither. The rules hold for the file's own name; the series' own files,
// given by their short names, still go (the ini file read-only, as the installer leaves it).
struct ShortNameRow {
  const char* name;
  const char* value;        // "IniFile" or "DesktopShortcuts"
  const char* fileName;     // the file's own name, in the test's folder "Docs"
  const char* shortEnding;  // what its short name ends with
  bool seriesOwn;           // the series' own file, which goes
};

const ShortNameRow kShortNameRows[] = {
    {"IniValueIsTheShortNameOfATildeFile", "IniFile", "config.ini~", ".INI", false},
    {"IniValueIsTheShortNameOfAnIniBackup", "IniFile", "tavelin.ini-old", ".INI", false},
    {"DesktopValueIsTheShortNameOfUrlNotes", "DesktopShortcuts", "Report.urlnotes", ".URL", false},
    {"DesktopValueIsTheShortNameOfALnkBackup", "DesktopShortcuts", "Tavelin.lnk~", ".LNK", false},
    {"SeriesIniFileByItsShortName", "IniFile", "Tav\xE9lin Edu Series.ini", ".INI", true},
    {"SeriesShortcutByItsShortName", "DesktopShortcuts", "Tav\xE9lin Edu Series.lnk", ".LNK", true},
};

ValueCase AsCase(const ShortNameRow& row) {
  return {row.name,
          [row](OwnershipTest& t, const series::Layout& l) -> std::vector<std::string> {
            const std::string value = row.value;
            const bool ini = value == "IniFile";
            const std::string path = t.root + "Docs\\" + row.fileName;
            const DWORD attributes = ini ? FILE_ATTRIBUTE_READONLY : 0;
            if (row.seriesOwn) {
              t.Folder(t.root + "Docs");
              staging::MakeFile(path, "the series' own", attributes);
              t.Owned(links::Wide(path));
            } else {
              t.Decoy(path);
              SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_ARCHIVE);
              static_cast<RecordValueTest&>(t).Keep(path);  // its attributes too
            }
            const std::string shortPath = ShortName(path);
            const std::string shortFile = shortPath.substr(shortPath.find_last_of('\\') + 1);
            EXPECT_NE(shortFile, row.fileName) << "no short name for " << path;
            EXPECT_EQ(places::Upper(shortFile).substr(shortFile.size() - 4), row.shortEnding) << shortPath;
            std::printf("%s is spelled %s\n", path.c_str(), shortPath.c_str());
            staging::WriteRecordValue(row.value, shortPath);
            OwnSeriesFiles(t, l, ini ? kIniFileStays : kShortcutStays);
            if (row.seriesOwn) return {};
            return {ini ? kIniNotDeleted : "Could not find or delete shortcut on desktop"};
          },
          ProgramFolders::Purged};
}

std::vector<ValueCase> ShortNameCases() {
  std::vector<ValueCase> cases;
  for (const ShortNameRow& row : kShortNameRows) cases.push_back(AsCase(row));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ShortNames, RecordValueTest, ::testing::ValuesIn(ShortNameCases()),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// No folder inside the Windows folder, at any depth, is purged, nor any folder that holds a
// protected folder; the same line whether "Shortcuts" or the program folder names it.
TEST_F(OwnershipTest, FoldersOfTheSystemTreeAreNeverPurged) {
  const std::string windows = WindowsFolder();
  const std::string programData = ShellFolder(CSIDL_COMMON_APPDATA);
  const std::string profiles = ShellFolder(CSIDL_PROFILE).substr(0, ShellFolder(CSIDL_PROFILE).find_last_of('\\'));
  const std::vector<std::string> folders = {windows + "\\system32\\drivers\\etc",
                                            windows + "\\inf",
                                            windows + "\\system32\\drivers",
                                            windows + "\\winsxs",
                                            windows + "\\Temp",
                                            windows + "\\Fonts",
                                            windows + "\\system32\\acc_deep\\er",
                                            programData + "\\Microsoft",
                                            programData + "\\Microsoft\\Windows",
                                            profiles};
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    Decoy(folder + "\\acc_decoy.txt");
  }
  const std::string hosts = windows + "\\system32\\drivers\\etc\\hosts";
  const bool hasHosts = staging::Exists(hosts);
  const std::string hostsBytes = hasHosts ? staging::ReadFile(hosts) : std::string();
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    series::Layout layout = StageSeries();
    staging::WriteRecordValue("Shortcuts", folder);
    RunAndExpect({Protected(folder + "\\")});
    EXPECT_FALSE(staging::Exists(layout.appDir));
    StageSeries();
    staging::WriteRecordValue("UninstallString", folder + "\\UNINST.EXE");
    RunAndExpect({Protected(folder + "\\"), "Uninstall aborted at this point"});
    ExpectDecoysIntact();
  }
  if (hasHosts) {
    EXPECT_EQ(staging::ReadFile(hosts), hostsBytes);
  }
}

// Links above the series' top folder are the machine's and are followed; a link at or below it never.
TEST_F(OwnershipTest, LinkAboveTheSeriesIsFollowed) {
  const std::string real = root + "Real\\";
  Folder(Trimmed(real));
  SymbolicLink(real, root + "Via");
  series::Layout layout = StageSeries([&](series::Options& o) {
    o.installRoot = root + "Via\\Tav\xE9lin\\";
    o.startMenuParent = root + "Via\\Start Menu\\Programs\\";
    o.desktopFolder = root + "Via\\Desktop\\";
  });
  Decoy(real + "Desktop\\acc_letter.txt");
  Decoy(real + "Tav\xE9lin Beside\\acc_letter.txt");
  RunAndExpect({});
  ExpectDecoysIntact();
  for (const std::string& file : layout.files) EXPECT_FALSE(staging::Exists(file)) << file;
  for (const char* folder : {"Tav\xE9lin", "Start Menu\\Programs\\Tav\xE9lin"})
    EXPECT_FALSE(staging::Exists(real + folder)) << folder;
  EXPECT_FALSE(staging::RecordExists());
}

// The Desktop and Documents as Wine makes them: links to Unix folders (of this test's own). A
// shortcut on that Desktop goes, another file there stays, a series installed under Documents goes
// whole. The run is the copy's own process, which takes the system's folders as they now are.
TEST_F(OwnershipTest, WinesProfileLinksAreFollowed) {
  if (!links::UnderWine()) {
    GTEST_SKIP() << "Wine's profile links are Wine's";
  }
  links::LinkedProfile profile;
  ASSERT_TRUE(profile.Made());
  const std::string desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
  const std::string documents = ShellFolder(CSIDL_PERSONAL);
  ASSERT_TRUE(links::IsFolderLink(desktop)) << desktop;
  ASSERT_TRUE(links::IsFolderLink(documents)) << documents;
  PrintOwnerOf(documents);
  PrintOwnerOf(WindowsFolder());
  PrintOwnerOf(root);
  Decoy(desktop + "\\acc_letter.txt");
  Decoy(documents + "\\acc_homework.doc");
  series::Layout layout = StageSeries([&](series::Options& o) {
    o.installRoot = documents + "\\Tav\xE9lin Edu Series\\";
    o.desktopFolder = desktop + "\\";
  });
  ProcessOutcome outcome = RunCopyProcess();
  EXPECT_EQ(outcome.report, reports::kSuccess);
  EXPECT_THAT(outcome.errors, ElementsAreArray(std::vector<std::string>()));
  ExpectDecoysIntact();
  for (const std::string& file : layout.files) EXPECT_FALSE(staging::Exists(file)) << file;
  EXPECT_FALSE(staging::Exists(layout.parentDir));
  EXPECT_FALSE(staging::RecordExists());
}

}  // namespace
