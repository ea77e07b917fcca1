// The uninstaller's text rules of paths and folders, natively under AddressSanitizer and
// UndefinedBehaviorSanitizer.
#include "pathrules/pathrules.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The separator or colon stays at the end of the result, so a file name can be appended as it is.
// The cut is made at whichever of the two comes last, even inside an argument: in the last case
// the colon of "/x:1" lies behind every backslash, so the program name counts as folder text.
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
  // EXPECT goes on after a failure, so one run checks the whole table, and the streamed path tells
  // which row failed.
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

// Unlike FolderPart, AppDirOf first takes the program path out of the value, so quotes and
// arguments do not reach the folder. It then returns the folder only if that is absolute, and
// otherwise an empty text.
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

  // The trailing separator is dropped first and the rest is cut after its last separator or colon;
  // otherwise the result would be the same folder again.
  EXPECT_EQ(pathrules::ParentDirOf("C:\\Series\\Game1\\"), "C:\\Series\\");
  EXPECT_EQ(pathrules::ParentDirOf("C:\\Game1\\"), "C:\\");
  // At a drive's root only the colon is left to cut at. The result "C:" is not an absolute path by
  // IsAbsolute, so a walk upwards can be seen to have left the root.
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
    // The program file as ProgramPathOf reads it. It can be filled where the folder beside it is
    // empty, as for "UNINST.EXE" with no folder in front.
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
    // Both functions get the same raw value, so each row also checks that the folder belongs to
    // the program file found and not to a path among the arguments.
    EXPECT_EQ(pathrules::ProgramPathOf(c.uninstallString), c.programPath) << c.uninstallString;
    EXPECT_EQ(pathrules::AppDirOf(c.uninstallString), c.appDir) << c.uninstallString;
  }
}

TEST(Folders, AbsoluteTexts) {
  // A drive needs its letter, colon and backslash; a network path needs both a server and a share.
  for (const char* path : {"C:\\", "c:\\x", "\\\\server\\share", "\\\\server\\share\\x"})
    EXPECT_TRUE(pathrules::IsAbsolute(path)) << path;
  // "C:x" and "\x" depend on a current folder or drive. The network texts lack a share or have an
  // empty server name, and a digit is no drive letter.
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
  // The extension decides, in any case, and the last dot counts, as "a.b.lnk" shows. The name may
  // also follow a drive's colon directly.
  for (const char* path : {"C:\\Users\\Pat\\Desktop\\Tav\xE9lin.lnk", "C:\\D\\GAME.LNK", "C:\\D\\old.Pif",
                           "C:\\D\\site.url", "C:\\D\\a.b.lnk", "D:x.lnk"})
    EXPECT_TRUE(pathrules::IsShortcutName(path)) << path;
  // The extension must be the very end of the text, so a trailing blank or separator disqualifies
  // it, and something must stand before the dot.
  for (const char* path : {"C:\\Windows\\win.ini", "C:\\Windows\\settings.ini", "C:\\D\\.lnk", "C:\\D\\x.lnk\\",
                           "C:\\D\\x.lnk.txt", "C:\\D\\xlnk", "C:\\D.lnk\\x", "", "C:\\D\\x.lnk "})
    EXPECT_FALSE(pathrules::IsShortcutName(path)) << path;
}

TEST(RecordFiles, TheIniFileIsNeverOneOfWindowsOwn) {
  // A name is refused only when it matches a reserved one as a whole: "xwin.ini" and "win.ini.ini"
  // contain "win.ini" and still pass.
  for (const char* path :
       {"C:\\WINDOWS\\tavelin.ini", "C:\\Win\\Tav\xE9lin.INI", "C:\\W\\win.ini.ini", "C:\\W\\xwin.ini"})
    EXPECT_TRUE(pathrules::IsSeriesIniName(path)) << path;
  // The reserved names are compared without case and in whatever folder they lie. The other rows
  // fail for their form: a different ending, nothing before the dot, or no file name.
  for (const char* path :
       {"C:\\WINDOWS\\win.ini", "C:\\WINDOWS\\WIN.INI", "c:\\windows\\System.ini", "C:\\W\\control.ini",
        "C:\\W\\progman.ini", "C:\\W\\protocol.ini", "C:\\W\\winfile.ini", "C:\\Users\\P\\Desktop\\desktop.ini",
        "C:\\W\\tavelin.txt", "C:\\W\\tavelin.ini.bak", "C:\\W\\.ini", "C:\\W\\", "", "C:\\W\\x.ini\\"})
    EXPECT_FALSE(pathrules::IsSeriesIniName(path)) << path;
}

}  // namespace
