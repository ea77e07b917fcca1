// The uninstaller's text rules, natively under AddressSanitizer and UndefinedBehaviorSanitizer.
#include "pathrules/pathrules.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(FolderPart, IsTheTextUpToTheLastSeparatorOrColon) {
  struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\Series\\Game1\\UNINST.EXE", "C:\\Series\\Game1\\"},
      {"C:\\WINDOWS\\series.ini", "C:\\WINDOWS\\"},
      {"C:series.ini", "C:"},
      {"series.ini", ""},
      {"", ""},
      {"C:\\Series\\Game1\\", "C:\\Series\\Game1\\"},
      // Taken literally: quotes and arguments stay.
      {"\"C:\\Series\\Game1\\UNINST.EXE\" /x", "\"C:\\Series\\Game1\\"},
      {"C:\\Series\\Game1\\UNINST.EXE /x:1", "C:\\Series\\Game1\\UNINST.EXE /x:"},
  };
  for (const auto& c : cases) EXPECT_EQ(pathrules::FolderPart(c.path), c.folder) << c.path;
}

TEST(TempCopy, FreshFolderNamesCarryAllSixteenDigits) {
  EXPECT_EQ(pathrules::CopyFolderName(0), "tmp-0000000000000000");
  EXPECT_EQ(pathrules::CopyFolderName(0x0123456789ABCDEFull), "tmp-0123456789abcdef");
  EXPECT_EQ(pathrules::CopyFolderName(~0ull), "tmp-ffffffffffffffff");
}

TEST(CommandLine, NameCandidatesEndAtBlanksAndTheEnd) {
  using V = std::vector<std::string>;
  EXPECT_EQ(pathrules::NameCandidates(""), V{});
  EXPECT_EQ(pathrules::NameCandidates("   "), V{});
  EXPECT_EQ(pathrules::NameCandidates("a.exe"), V{"a.exe"});
  EXPECT_EQ(pathrules::NameCandidates(" C:\\A B\\c.exe  go "), (V{"C:\\A", "C:\\A B\\c.exe", "C:\\A B\\c.exe  go"}));
}

TEST(ProgramFolders, FollowTheUninstallString) {
  struct {
    const char* uninstallString;
    const char* appDir;
  } cases[] = {
      {"C:\\Series\\Game1\\UNINST.EXE", "C:\\Series\\Game1\\"},
      {"\"C:\\Series\\Game1\\UNINST.EXE\" /x", "C:\\Series\\Game1\\"},
      {"\"C:\\Program Files\\Game 1\\UNINST.EXE\"", "C:\\Program Files\\Game 1\\"},
      {"\"C:\\Series\\Game1\\UNINST.EXE", "C:\\Series\\Game1\\"},  // no closing quote
      {"C:\\Series\\Game1\\UNINST.EXE /x", "C:\\Series\\Game1\\"},
      {"\\\\server\\share\\Game1\\UNINST.EXE", "\\\\server\\share\\Game1\\"},
      // Not absolute: no folder at all.
      {"UNINST.EXE", ""},
      {"Game1\\UNINST.EXE", ""},
      {"\\Game1\\UNINST.EXE", ""},
      {"C:UNINST.EXE", ""},
      {"\"\" /x", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pathrules::AppDirOf(c.uninstallString), c.appDir) << c.uninstallString;

  EXPECT_EQ(pathrules::ParentDirOf("C:\\Series\\Game1\\"), "C:\\Series\\");
  EXPECT_EQ(pathrules::ParentDirOf("C:\\Game1\\"), "C:\\");
  EXPECT_EQ(pathrules::ParentDirOf("C:\\"), "C:");
  EXPECT_EQ(pathrules::ParentDirOf(""), "");
}

// An unquoted value is read as a person reads it: the program file is the front that ends in its
// ".exe" name as written, whatever follows, and whatever lies on disk (the rule takes no file system
// at all): a copy of the program planted at a shorter front, which the system's search would find
// first ("C:\Games\Tavelin" completed to "C:\Games\Tavelin.exe"), is not the program file.
TEST(ProgramFolders, AnUnquotedValueNamesTheFrontEndingInItsExeName) {
  struct {
    const char* uninstallString;
    const char* programPath;
    const char* appDir;
  } cases[] = {
      {"C:\\Games\\Tavelin Edu\\Game1\\UNINST.EXE", "C:\\Games\\Tavelin Edu\\Game1\\UNINST.EXE",
       "C:\\Games\\Tavelin Edu\\Game1\\"},
      {"C:\\Games\\Tavelin Edu\\Game1\\UNINST.EXE C:\\Games\\Tavelin Edu\\Game1\\install.log",
       "C:\\Games\\Tavelin Edu\\Game1\\UNINST.EXE", "C:\\Games\\Tavelin Edu\\Game1\\"},
      {"C:\\Tav\xE9lin Edu Series\\Game1\\uninst.exe", "C:\\Tav\xE9lin Edu Series\\Game1\\uninst.exe",
       "C:\\Tav\xE9lin Edu Series\\Game1\\"},
      {"C:\\Program Files (x86)\\S\\Game1\\Uninst.Exe /x", "C:\\Program Files (x86)\\S\\Game1\\Uninst.Exe",
       "C:\\Program Files (x86)\\S\\Game1\\"},
      {"C:\\S\\Game1\\UNINST.EXE  C:\\S x\\y.txt", "C:\\S\\Game1\\UNINST.EXE", "C:\\S\\Game1\\"},
      // The shortest such front: an argument that is itself a program is an argument.
      {"C:\\S\\Game1\\UNINST.EXE C:\\S\\Game1\\other.exe", "C:\\S\\Game1\\UNINST.EXE", "C:\\S\\Game1\\"},
      // Without ".exe" as written, no front is completed with it: the value is taken whole.
      {"C:\\S\\Game1\\UNINST", "C:\\S\\Game1\\UNINST", "C:\\S\\Game1\\"},
      {"C:\\S\\Game1\\UNINST C:\\S\\Game1\\install.log", "C:\\S\\Game1\\UNINST C:\\S\\Game1\\install.log",
       "C:\\S\\Game1\\UNINST C:\\S\\Game1\\"},
      {"C:\\S\\Game1\\.exe x", "C:\\S\\Game1\\.exe x", "C:\\S\\Game1\\"},
      {"C:\\S\\Game1\\UNINST.EXE.txt", "C:\\S\\Game1\\UNINST.EXE.txt", "C:\\S\\Game1\\"},
      // A folder name with ".exe" in it, not at a blank, is no program file.
      {"C:\\S.exe\\Game1\\UNINST.EXE", "C:\\S.exe\\Game1\\UNINST.EXE", "C:\\S.exe\\Game1\\"},
      // Quoted: the text inside the quotes, as ever.
      {"\"C:\\Gone\\Game1\\UNINST.EXE\" C:\\S\\Game1\\install.log", "C:\\Gone\\Game1\\UNINST.EXE", "C:\\Gone\\Game1\\"},
      // A quote inside an unquoted value ends the search; the value stands as it is.
      {"C:\\S \"x\"\\UNINST.EXE", "C:\\S \"x\"\\UNINST.EXE", "C:\\S \"x\"\\"},
      // A leading blank, or a front with no absolute folder, names no folder.
      {" C:\\S\\Game1\\UNINST.EXE", " C:\\S\\Game1\\UNINST.EXE", ""},
      {"UNINST.EXE C:\\S\\Game1\\install.log", "UNINST.EXE", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathrules::ProgramPathOf(c.uninstallString), c.programPath) << c.uninstallString;
    EXPECT_EQ(pathrules::AppDirOf(c.uninstallString), c.appDir) << c.uninstallString;
  }
}

TEST(Folders, AbsoluteTexts) {
  for (const char* path : {"C:\\", "c:\\x", "\\\\server\\share", "\\\\server\\share\\x"})
    EXPECT_TRUE(pathrules::IsAbsolute(path)) << path;
  for (const char* path : {"", "C:", "C:x", "\\x", "x\\y", "\\\\server", "\\\\server\\", "\\\\\\share", "1:\\"})
    EXPECT_FALSE(pathrules::IsAbsolute(path)) << path;
}

// Where the code page lacks a letter of a name, the name's text holds '?' (or '*') there: it names no
// file, wherever it stands, while a device or long-path prefix is no wildcard.
TEST(Folders, TextsWithWildcardsNameNoFile) {
  const struct {
    const char* path;
    bool wildcard;
  } cases[] = {
      {"C:\\Windows\\Logs\\O.log", false},
      {"C:\\Windows\\Logs\\?.log", true},
      {"\\\\?\\C:\\Logs\\run.log", false},
      {"\\\\.\\C:\\Logs\\run.log", false},
      {"//?/C:/Logs/run.log", false},
      {"\\\\?\\C:\\Logs\\?.log", true},
      {"\\\\*\\C:\\Logs\\O.log", true},
      {"C:\\???? Edu\\run.log", true},
      {"?", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pathrules::HoldsWildcard(c.path), c.wildcard) << c.path;
}

TEST(RecordFiles, OnlyAShortcutNameIsADesktopShortcut) {
  for (const char* path : {"C:\\Users\\Pat\\Desktop\\Tav\xE9lin.lnk", "C:\\D\\GAME.LNK", "C:\\D\\old.Pif",
                           "C:\\D\\site.url", "C:\\D\\a.b.lnk", "D:x.lnk"})
    EXPECT_TRUE(pathrules::IsShortcutName(path)) << path;
  for (const char* path : {"C:\\Windows\\win.ini", "C:\\Windows\\settings.ini", "C:\\D\\.lnk", "C:\\D\\x.lnk\\",
                           "C:\\D\\x.lnk.txt", "C:\\D\\xlnk", "C:\\D.lnk\\x", "", "C:\\D\\x.lnk "})
    EXPECT_FALSE(pathrules::IsShortcutName(path)) << path;
}

TEST(RecordFiles, TheIniFileIsNeverOneOfWindowsOwn) {
  for (const char* path :
       {"C:\\WINDOWS\\tavelin.ini", "C:\\Win\\Tav\xE9lin.INI", "C:\\W\\win.ini.ini", "C:\\W\\xwin.ini"})
    EXPECT_TRUE(pathrules::IsSeriesIniName(path)) << path;
  for (const char* path :
       {"C:\\WINDOWS\\win.ini", "C:\\WINDOWS\\WIN.INI", "c:\\windows\\System.ini", "C:\\W\\control.ini",
        "C:\\W\\progman.ini", "C:\\W\\protocol.ini", "C:\\W\\winfile.ini", "C:\\Users\\P\\Desktop\\desktop.ini",
        "C:\\W\\tavelin.txt", "C:\\W\\tavelin.ini.bak", "C:\\W\\.ini", "C:\\W\\", "", "C:\\W\\x.ini\\"})
    EXPECT_FALSE(pathrules::IsSeriesIniName(path)) << path;
}

TEST(LogFile, EveryEntryEndsWithCrLf) {
  EXPECT_EQ(pathrules::LogFileText({}), "");
  EXPECT_EQ(pathrules::LogFileText({"a", "", "Tav\xE9lin"}), "a\r\n\r\nTav\xE9lin\r\n");
  EXPECT_EQ(pathrules::LogLine("end of file"), "end of file\r\n");
}

TEST(LogFile, AListedNameShowsNoControlCharacter) {
  EXPECT_EQ(pathrules::PrintableName("a\r\nend of file\r\nb.dat"), "a??end of file??b.dat");
  EXPECT_EQ(pathrules::PrintableName(std::string("\x01\x1F\x00 x", 5)), "??? x");
  EXPECT_EQ(pathrules::PrintableName("Tav\xE9lin \x80uro ~.dat"), "Tav\xE9lin \x80uro ~.dat");
}

}  // namespace

TEST(RunLog, HeaderAndFolderCounts) {
  EXPECT_EQ(pathrules::RunLogHeader({2026, 3, 7, 9, 5, 0}, "LAB-PC-12"),
            "Uninstall of the Tav\xE9lin Edu Series, 2026-03-07 09:05:00, computer LAB-PC-12");
  EXPECT_EQ(pathrules::FolderCountLine("C:\\S\\Game1\\", 3, 4), "  3 of 4 files deleted in C:\\S\\Game1\\");
}

TEST(RunLog, TheDatedLogsNameAndFirstLine) {
  EXPECT_EQ(pathrules::DatedLogName({2026, 3, 7, 9, 5, 0}), "Uninstall-20260307-090500.log");
  EXPECT_EQ(pathrules::DatedLogName({2027, 12, 31, 23, 59, 59}), "Uninstall-20271231-235959.log");
  EXPECT_EQ(pathrules::DatedLogLine("C:\\Windows\\Temp\\Uninstall-20260307-090500.log"),
            "Log file: C:\\Windows\\Temp\\Uninstall-20260307-090500.log");
}

TEST(Leftovers, EachLineSaysItsKindAndOneRetryableKeepsTheRecord) {
  using pathrules::Leftover;
  using pathrules::LeftoverKind;
  const Leftover inUse{LeftoverKind::RetryCanFinish, "C:\\S\\Game1\\Xtras\\CASTFX.X32", "in use by another process"};
  const Leftover kept{LeftoverKind::NoRetryCan, "C:\\S\\Game1\\Thumbs.db", "a hidden or system file"};
  EXPECT_EQ(pathrules::LeftoverLine(inUse),
            "stays, a retry can finish it: C:\\S\\Game1\\Xtras\\CASTFX.X32: in use by another process");
  EXPECT_EQ(pathrules::LeftoverLine(kept),
            "stays, no retry can remove it: C:\\S\\Game1\\Thumbs.db: a hidden or system file");
  EXPECT_FALSE(pathrules::RetryCanFinishAny({}));
  EXPECT_FALSE(pathrules::RetryCanFinishAny({kept, kept}));
  EXPECT_TRUE(pathrules::RetryCanFinishAny({kept, inUse}));
  EXPECT_EQ(pathrules::LeftoverPlanText(inUse), "a retry can finish it: in use by another process");
  EXPECT_EQ(pathrules::LeftoverPlanText(kept), "no retry can remove it: a hidden or system file");
}

// One item a line: a fixed word, padded to one width, then the text; a word per kind.
TEST(PlanLines, AFixedWordFirst) {
  using pathrules::PlanWord;
  EXPECT_EQ(pathrules::PlanLine(PlanWord::Stay, "Could not delete file C:\\a"), "stay    Could not delete file C:\\a");
  EXPECT_EQ(pathrules::PlanLine(PlanWord::Missing, "x"), "missing x");
  EXPECT_EQ(pathrules::PlanCountText("C:\\S\\", 2, 3), "2 of 3 files would be deleted in C:\\S\\");
  std::set<std::string> words;
  for (PlanWord word :
       {PlanWord::Plan, PlanWord::Step, PlanWord::Count, PlanWord::Delete, PlanWord::Stay, PlanWord::Keep,
        PlanWord::Refuse, PlanWord::Missing, PlanWord::Abort, PlanWord::Error, PlanWord::Outcome}) {
    const std::string line = pathrules::PlanLine(word, "text");
    EXPECT_EQ(line.size(), pathrules::kPlanWordWidth + 4) << line;
    EXPECT_EQ(line.substr(0, std::string(pathrules::WordOf(word)).size()), pathrules::WordOf(word));
    EXPECT_LT(std::string(pathrules::WordOf(word)).size(), pathrules::kPlanWordWidth);
    words.insert(pathrules::WordOf(word));
  }
  EXPECT_EQ(words.size(), 11u);
}
