// The uninstaller's text rules, natively under AddressSanitizer and UndefinedBehaviorSanitizer.
#include "pathrules.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

// The same folder, by the rules' case folding and without regard to one trailing separator: each
// lies in the other.
bool SameFolder(const std::string& a, const std::string& b) {
  return pathrules::IsSameOrInside(a, b) && pathrules::IsSameOrInside(b, a);
}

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
  EXPECT_EQ(pathrules::CopyFileName(), "tmpkelbry316.exe");
  EXPECT_EQ(pathrules::RelaunchCommandLine("C:\\Win Dir\\\\temp\\tmp\\tmpkelbry316.exe"),
            "\"C:\\Win Dir\\\\temp\\tmp\\tmpkelbry316.exe\" go");
}

TEST(CommandLine, SplitsOnBlanksAndGroupsQuotedRuns) {
  using V = std::vector<std::string>;
  EXPECT_EQ(pathrules::SplitCommandLine(""), V{});
  EXPECT_EQ(pathrules::SplitCommandLine("prog.exe"), V{"prog.exe"});
  EXPECT_EQ(pathrules::SplitCommandLine("\"C:\\Win Dir\\tmp.exe\" go"), (V{"C:\\Win Dir\\tmp.exe", "go"}));
  EXPECT_EQ(pathrules::SplitCommandLine("  a \t b\tc  "), (V{"a", "b", "c"}));
  EXPECT_EQ(pathrules::SplitCommandLine("a\"b c\"d"), V{"ab cd"});
  EXPECT_EQ(pathrules::SplitCommandLine("x \"\" y"), (V{"x", "", "y"}));
  EXPECT_EQ(pathrules::SplitCommandLine("x \"unclosed quote"), (V{"x", "unclosed quote"}));
}

TEST(CommandLine, NameCandidatesEndAtBlanksAndTheEnd) {
  using V = std::vector<std::string>;
  EXPECT_EQ(pathrules::NameCandidates(""), V{});
  EXPECT_EQ(pathrules::NameCandidates("   "), V{});
  EXPECT_EQ(pathrules::NameCandidates("a.exe"), V{"a.exe"});
  EXPECT_EQ(pathrules::NameCandidates(" C:\\A B\\c.exe  go "), (V{"C:\\A", "C:\\A B\\c.exe", "C:\\A B\\c.exe  go"}));
  EXPECT_EQ(pathrules::ExecutableFileName("C:\\Program"), "C:\\Program.exe");
  EXPECT_EQ(pathrules::ExecutableFileName("C:\\Game1\\UNINST.EXE"), "C:\\Game1\\UNINST.EXE");
  EXPECT_EQ(pathrules::ExecutableFileName("C:\\Game.1\\UNINST"), "C:\\Game.1\\UNINST.exe");
  EXPECT_EQ(pathrules::ExecutableFileName("C:\\Game1\\install.log"), "C:\\Game1\\install.log");
}

TEST(CommandLine, TheProgramsOwnPathIsNeverAnArgument) {
  using V = std::vector<std::string>;
  const std::string self = "C:\\Tav\xE9lin Edu Series\\Game1\\UNINST.EXE";
  const std::string selfUnderProgramFiles = "C:\\Program Files\\Tav\xE9lin Edu Series\\Game1\\UNINST.EXE";
  struct {
    std::string commandLine;
    std::string ownFile;
    V arguments;
  } cases[] = {
      // Unquoted with blanks: the whole line is the name.
      {self, self, V{}},
      {selfUnderProgramFiles, selfUnderProgramFiles, V{}},
      {self + " ", self, V{}},
      // The name is followed by arguments, themselves with blanks.
      {self + " go", self, V{"go"}},
      {self + " C:\\Tav\xE9lin Edu Series\\Game1\\install.log", self,
       V{"C:\\Tav\xE9lin", "Edu", "Series\\Game1\\install.log"}},
      {self + " \"a b\" c", self, V{"a b", "c"}},
      // Without its extension, as the system looks it up.
      {"C:\\Game1\\UNINST go", "C:\\Game1\\UNINST.exe", V{"go"}},
      // Quoted: the host's rule.
      {"\"" + self + "\" go", self, V{"go"}},
      {"\"C:\\temp dir\\tmpkelbry316.exe\" go", "C:\\elsewhere.exe", V{"go"}},
      // A front that names no file of ours: the first word is the name, as before.
      {"C:\\Other Dir\\prog.exe a b", self, V{"Dir\\prog.exe", "a", "b"}},
      {"prog.exe", self, V{}},
      {"", self, V{}},
  };
  for (const auto& c : cases) {
    auto isOwn = [&](const std::string& path) { return path == c.ownFile; };
    EXPECT_EQ(pathrules::ProgramArguments(c.commandLine, isOwn), c.arguments) << c.commandLine;
  }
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

TEST(Folders, CompareWithoutCaseAndTrailingSeparator) {
  EXPECT_TRUE(SameFolder("C:\\Windows", "c:\\WINDOWS\\"));
  EXPECT_TRUE(SameFolder("C:\\Tav\xE9lin\\", "C:\\TAV\xC9LIN"));
  EXPECT_FALSE(SameFolder("C:\\Windows", "C:\\Windows2"));
  EXPECT_FALSE(SameFolder("C:\\Windows\\System32", "C:\\Windows"));

  EXPECT_TRUE(pathrules::IsSameOrInside("C:\\Series\\Game1\\", "c:\\series\\game1"));
  EXPECT_TRUE(pathrules::IsSameOrInside("C:\\Series\\Game1\\Xtras\\", "C:\\Series\\"));
  EXPECT_TRUE(pathrules::IsSameOrInside("C:\\Series", "C:\\"));
  EXPECT_FALSE(pathrules::IsSameOrInside("C:\\Series2\\", "C:\\Series\\"));
  EXPECT_FALSE(pathrules::IsSameOrInside("C:\\", "C:\\Series\\"));
  EXPECT_FALSE(pathrules::IsSameOrInside("C:\\Series", ""));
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

namespace arguments {

using pathrules::Face;
using pathrules::Request;
using pathrules::Role;
using V = std::vector<std::string>;

TEST(Arguments, ByMeaningInAnyCase) {
  struct {
    V arguments;
    Role role;
    Face face;
    std::string logPath;
  } cases[] = {
      {{}, Role::FirstPhase, Face::Window, ""},
      {{"/S"}, Role::FirstPhase, Face::Silent, ""},
      {{"/s"}, Role::FirstPhase, Face::Silent, ""},
      {{"/VERYSILENT"}, Role::FirstPhase, Face::Silent, ""},
      {{"/verySilent", "/SuppressMsgBoxes", "/norestart"}, Role::FirstPhase, Face::Silent, ""},
      {{"/SILENT"}, Role::FirstPhase, Face::ProgressOnly, ""},
      {{"/Silent", "/S"}, Role::FirstPhase, Face::Silent, ""},
      {{"/S", "/SILENT"}, Role::FirstPhase, Face::Silent, ""},
      {{"/SUPPRESSMSGBOXES"}, Role::FirstPhase, Face::Window, ""},
      {{"/NORESTART"}, Role::FirstPhase, Face::Window, ""},
      {{"/S", "/LOG=C:\\logs\\tav lin.log"}, Role::FirstPhase, Face::Silent, "C:\\logs\\tav lin.log"},
      {{"/log=a.log", "/LOG=b.log"}, Role::FirstPhase, Face::Window, "b.log"},
      {{"/LOG="}, Role::FirstPhase, Face::Window, ""},
      {{"/?"}, Role::Usage, Face::Window, ""},
      {{"/S", "/?"}, Role::Usage, Face::Silent, ""},
      {{"go", "/?"}, Role::Usage, Face::Window, ""},
      // Anything else is ignored for the choice: the start asks and hands over.
      {{"x"}, Role::FirstPhase, Face::Window, ""},
      {{"a", "b"}, Role::FirstPhase, Face::Window, ""},
      {{"a", "b", "c"}, Role::FirstPhase, Face::Window, ""},
      {{"C:\\Game1\\install.log"}, Role::FirstPhase, Face::Window, ""},
      {{"C:\\Game1\\install.log", "/S"}, Role::FirstPhase, Face::Silent, ""},
      {{"Edu", "Series\\Game1\\UNINST.EXE", "/VERYSILENT"}, Role::FirstPhase, Face::Silent, ""},
      {{"/X"}, Role::FirstPhase, Face::Window, ""},
      {{"/SS"}, Role::FirstPhase, Face::Window, ""},
      {{"/LOG"}, Role::FirstPhase, Face::Window, ""},
      {{"S"}, Role::FirstPhase, Face::Window, ""},
      // The copy: "go" exactly and first, followed only by switches.
      {{"go"}, Role::Copy, Face::Window, ""},
      {{"go", "/S"}, Role::Copy, Face::Silent, ""},
      {{"go", "/SILENT", "/LOG=C:\\x.log"}, Role::Copy, Face::ProgressOnly, "C:\\x.log"},
      {{"go", "/NORESTART"}, Role::Copy, Face::Window, ""},
      {{"Go"}, Role::FirstPhase, Face::Window, ""},
      {{"GO"}, Role::FirstPhase, Face::Window, ""},
      {{"go", "x"}, Role::FirstPhase, Face::Window, ""},
      {{"go", "/S", "x"}, Role::FirstPhase, Face::Silent, ""},
      {{"/S", "go"}, Role::FirstPhase, Face::Silent, ""},
      {{"go", "go"}, Role::FirstPhase, Face::Window, ""},
      {{"go "}, Role::FirstPhase, Face::Window, ""},
      {{""}, Role::FirstPhase, Face::Window, ""},
      {{"a", "b"}, Role::FirstPhase, Face::Window, ""},
      {{"a", "b", "c"}, Role::FirstPhase, Face::Window, ""},
      {{"go", "go", "go"}, Role::FirstPhase, Face::Window, ""},
      {V(100, "go"), Role::FirstPhase, Face::Window, ""},
      // The plan: in the started process, with any face; only the usage text goes before it.
      {{"/PLAN"}, Role::Plan, Face::Window, ""},
      {{"/plan"}, Role::Plan, Face::Window, ""},
      {{"/WhatIf"}, Role::Plan, Face::Window, ""},
      {{"/PLAN", "/S", "/LOG=C:\\p.log"}, Role::Plan, Face::Silent, "C:\\p.log"},
      {{"/whatif", "/SILENT"}, Role::Plan, Face::ProgressOnly, ""},
      {{"go", "/PLAN"}, Role::Plan, Face::Window, ""},
      {{"C:\\Game1\\install.log", "/PLAN"}, Role::Plan, Face::Window, ""},
      {{"/PLAN", "/?"}, Role::Usage, Face::Window, ""},
      {{"/PLANS"}, Role::FirstPhase, Face::Window, ""},
      {{"PLAN"}, Role::FirstPhase, Face::Window, ""},
      {{"/WHAT", "IF"}, Role::FirstPhase, Face::Window, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    const Request request = pathrules::RequestFor(c.arguments);
    EXPECT_EQ(request.role, c.role) << shown;
    EXPECT_EQ(request.face, c.face) << shown;
    EXPECT_EQ(request.logPath, c.logPath) << shown;
  }
}

// What the first process asks for reaches the copy whole, through its command line as the copy
// splits it.
TEST(Arguments, TheCopysCommandLineCarriesTheFaceAndTheLog) {
  const std::string copy = "C:\\Win Dir\\Temp\\tmp-0123456789abcdef\\tmpkelbry316.exe";
  struct {
    Request request;
    std::string commandLine;
  } cases[] = {
      {{Role::FirstPhase, Face::Window, ""}, "\"" + copy + "\" go"},
      {{Role::FirstPhase, Face::Silent, ""}, "\"" + copy + "\" go /S"},
      {{Role::FirstPhase, Face::ProgressOnly, ""}, "\"" + copy + "\" go /SILENT"},
      {{Role::FirstPhase, Face::Silent, "C:\\my logs\\run.log"},
       "\"" + copy + "\" go /S \"/LOG=C:\\my logs\\run.log\""},
      {{Role::FirstPhase, Face::Window, "d:run.log"}, "\"" + copy + "\" go \"/LOG=d:run.log\""},
  };
  for (const auto& c : cases) {
    const std::string commandLine = pathrules::CopyCommandLine(copy, c.request);
    EXPECT_EQ(commandLine, c.commandLine);
    const V words = pathrules::SplitCommandLine(commandLine);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], copy);
    const Request received = pathrules::RequestFor(V(words.begin() + 1, words.end()));
    EXPECT_EQ(received.role, Role::Copy) << commandLine;
    EXPECT_EQ(received.face, c.request.face) << commandLine;
    EXPECT_EQ(received.logPath, c.request.logPath) << commandLine;
  }
}

TEST(Arguments, UsageNamesEverySwitchAndExitCode) {
  const std::string usage = pathrules::UsageText();
  for (const char* part : {"/S", "/VERYSILENT", "/SILENT", "/LOG=path", "/SUPPRESSMSGBOXES", "/NORESTART", "/PLAN",
                           "/WHATIF", "0 ", "32 ", "13 ", "1602 ", "1603 ", "1605 ", "1639 "})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
}

}  // namespace arguments

TEST(ExitCodes, JudgedByWhatRemains) {
  using pathrules::RunEnd;
  struct {
    const char* what;
    RunEnd end;
    int code;
  } cases[] = {
      {"nothing remains", {}, 0},
      {"something remains", {false, false, false, false, false, false, true}, 32},
      {"declined", {true, false, false, false, false, false, true}, 1602},
      {"no copy", {false, true, false, false, false, false, true}, 1603},
      {"a value of a wrong type", {false, false, true, false, false, false, true}, 1603},
      {"no record", {false, false, false, true, false, false, false}, 1605},
      {"refused", {false, false, false, false, true, true, true}, 13},
      {"aborted without a program folder", {false, false, false, false, false, true, true}, 1603},
  };
  for (const auto& c : cases) EXPECT_EQ(pathrules::ExitCodeFor(c.end), c.code) << c.what;
  EXPECT_EQ(pathrules::exitcode::kBadCommandLine, 1639);
}

TEST(RunLog, HeaderCountsAndOutcome) {
  EXPECT_EQ(pathrules::RunLogHeader({2026, 3, 7, 9, 5, 0}, "LAB-PC-12"),
            "Uninstall of the Tav\xE9lin Edu Series, 2026-03-07 09:05:00, computer LAB-PC-12");
  EXPECT_EQ(pathrules::FolderCountLine("C:\\S\\Game1\\", 3, 4), "  3 of 4 files deleted in C:\\S\\Game1\\");
  EXPECT_EQ(pathrules::OutcomeLine(0), "Outcome: removed: nothing of the series remains; exit code 0");
  EXPECT_EQ(pathrules::OutcomeLine(32),
            "Outcome: partly removed: run it again once the files named above are free; exit code 32");
  for (int code : {13, 1602, 1603, 1605, 1639})
    EXPECT_EQ(pathrules::OutcomeLine(code).find("unknown"), std::string::npos) << code;
  EXPECT_EQ(pathrules::OutcomeLine(7), "Outcome: unknown; exit code 7");
}

// One item a line: a fixed word, padded to one width, then the text; a word per kind.
TEST(PlanLines, AFixedWordFirst) {
  using pathrules::PlanWord;
  EXPECT_EQ(pathrules::PlanLine(PlanWord::Stay, "Could not delete file C:\\a"), "stay    Could not delete file C:\\a");
  EXPECT_EQ(pathrules::PlanLine(PlanWord::Missing, "x"), "missing x");
  EXPECT_EQ(pathrules::PlanLine(PlanWord::Outcome, pathrules::OutcomeText(13)),
            "outcome refused: the record names a folder the series cannot own; exit code 13");
  EXPECT_EQ(pathrules::PlanCountText("C:\\S\\", 2, 3), "2 of 3 files would be deleted in C:\\S\\");
  std::set<std::string> words;
  for (PlanWord word : {PlanWord::Plan, PlanWord::Step, PlanWord::Count, PlanWord::Delete, PlanWord::Stay,
                        PlanWord::Refuse, PlanWord::Missing, PlanWord::Abort, PlanWord::Error, PlanWord::Outcome}) {
    const std::string line = pathrules::PlanLine(word, "text");
    EXPECT_EQ(line.size(), pathrules::kPlanWordWidth + 4) << line;
    EXPECT_EQ(line.substr(0, std::string(pathrules::WordOf(word)).size()), pathrules::WordOf(word));
    EXPECT_LT(std::string(pathrules::WordOf(word)).size(), pathrules::kPlanWordWidth);
    words.insert(pathrules::WordOf(word));
  }
  EXPECT_EQ(words.size(), 10u);
}
