// What a start asks for, read from its command line, natively under AddressSanitizer and
// UndefinedBehaviorSanitizer.
#include "request/Request.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, TheCopysOwnStartIsItsQuotedPathAndGo) {
  EXPECT_EQ(request::RelaunchCommandLine("C:\\Win Dir\\\\temp\\tmp\\tmpkelbry316.exe"),
            "\"C:\\Win Dir\\\\temp\\tmp\\tmpkelbry316.exe\" go");
}

TEST(CommandLine, SplitsOnBlanksAndGroupsQuotedRuns) {
  using V = std::vector<std::string>;
  EXPECT_EQ(request::SplitCommandLine(""), V{});
  EXPECT_EQ(request::SplitCommandLine("prog.exe"), V{"prog.exe"});
  EXPECT_EQ(request::SplitCommandLine("\"C:\\Win Dir\\tmp.exe\" go"), (V{"C:\\Win Dir\\tmp.exe", "go"}));
  EXPECT_EQ(request::SplitCommandLine("  a \t b\tc  "), (V{"a", "b", "c"}));
  EXPECT_EQ(request::SplitCommandLine("a\"b c\"d"), V{"ab cd"});
  EXPECT_EQ(request::SplitCommandLine("x \"\" y"), (V{"x", "", "y"}));
  EXPECT_EQ(request::SplitCommandLine("x \"unclosed quote"), (V{"x", "unclosed quote"}));
}

TEST(CommandLine, AFrontWithoutExtensionIsLookedUpWithExe) {
  EXPECT_EQ(request::ExecutableFileName("C:\\Program"), "C:\\Program.exe");
  EXPECT_EQ(request::ExecutableFileName("C:\\Game1\\UNINST.EXE"), "C:\\Game1\\UNINST.EXE");
  EXPECT_EQ(request::ExecutableFileName("C:\\Game.1\\UNINST"), "C:\\Game.1\\UNINST.exe");
  EXPECT_EQ(request::ExecutableFileName("C:\\Game1\\install.log"), "C:\\Game1\\install.log");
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
    EXPECT_EQ(request::ProgramArguments(c.commandLine, isOwn), c.arguments) << c.commandLine;
  }
}

}  // namespace

namespace arguments {

using request::Face;
using request::Request;
using request::Role;
using V = std::vector<std::string>;

TEST(Arguments, ByMeaningInAnyCase) {
  struct {
    V arguments;
    Role role;
    Face face;
    std::string logPath;
    bool datedLog = false;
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
      // A bare "/LOG" asks for a dated log; the last log switch holds.
      {{"/LOG"}, Role::FirstPhase, Face::Window, "", true},
      {{"/log", "/S"}, Role::FirstPhase, Face::Silent, "", true},
      {{"/LOG", "/LOG=b.log"}, Role::FirstPhase, Face::Window, "b.log", false},
      {{"/LOG=b.log", "/Log"}, Role::FirstPhase, Face::Window, "", true},
      {{"/LOGS"}, Role::FirstPhase, Face::Window, ""},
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
    const Request request = request::RequestFor(c.arguments);
    EXPECT_EQ(request.role, c.role) << shown;
    EXPECT_EQ(request.face, c.face) << shown;
    EXPECT_EQ(request.logPath, c.logPath) << shown;
    EXPECT_EQ(request.datedLog, c.datedLog) << shown;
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
    const std::string commandLine = request::CopyCommandLine(copy, c.request);
    EXPECT_EQ(commandLine, c.commandLine);
    const V words = request::SplitCommandLine(commandLine);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], copy);
    const Request received = request::RequestFor(V(words.begin() + 1, words.end()));
    EXPECT_EQ(received.role, Role::Copy) << commandLine;
    EXPECT_EQ(received.face, c.request.face) << commandLine;
    EXPECT_EQ(received.logPath, c.request.logPath) << commandLine;
  }
}

TEST(Arguments, UsageNamesEverySwitchAndExitCode) {
  const std::string usage = request::UsageText();
  for (const char* part :
       {"/S", "/VERYSILENT", "/SILENT", "/LOG=path", "/SUPPRESSMSGBOXES", "/NORESTART", "/PLAN", "/WHATIF", "0 ", "32 ",
        "13 ", "1602 ", "1603 ", "1605 ", "1618 ", "740 ", "1639 ", "/LOG: "})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
}

// The request is read once, with the log path made absolute from the start folder by the host's
// rule; a request without a log asks for no path at all.
TEST(Arguments, TheRequestTakesTheLogPathAbsoluteFromTheStart) {
  std::vector<std::string> asked;
  const request::PathMap absolute = [&asked](const std::string& path) {
    asked.push_back(path);
    return "C:\\Logs\\" + path;
  };
  const Request withLog = request::ReadRequest({"/S", "/LOG=run.log"}, absolute);
  EXPECT_EQ(withLog.face, Face::Silent);
  EXPECT_EQ(withLog.logPath, "C:\\Logs\\run.log");
  const Request copy = request::ReadRequest({"go", "/LOG=run.log"}, absolute);
  EXPECT_EQ(copy.role, Role::Copy);
  EXPECT_EQ(copy.logPath, "C:\\Logs\\run.log");
  EXPECT_EQ(asked, (V{"run.log", "run.log"}));
  EXPECT_TRUE(request::ReadRequest({"/SILENT"}, absolute).logPath.empty());
  EXPECT_EQ(asked.size(), 2u);
}

}  // namespace arguments

TEST(ExitCodes, JudgedByWhatRemains) {
  using request::RunEnd;
  // How each case's run ended, field by field.
  using Ending = void (*)(RunEnd&);
  struct {
    const char* what;
    Ending ending;
    int code;
  } cases[] = {
      {"nothing remains", [](RunEnd&) {}, 0},
      {"something remains", [](RunEnd& e) { e.remains = true; }, 32},
      {"no copy", [](RunEnd& e) { e.copyFailed = e.remains = true; }, 1603},
      {"a value of a wrong type", [](RunEnd& e) { e.hostError = e.remains = true; }, 1603},
      {"no record", [](RunEnd& e) { e.noRecord = true; }, 1605},
      {"refused", [](RunEnd& e) { e.refused = e.aborted = e.remains = true; }, 13},
      {"aborted without a program folder", [](RunEnd& e) { e.aborted = e.remains = true; }, 1603},
  };
  for (const auto& c : cases) {
    RunEnd end;
    c.ending(end);
    EXPECT_EQ(request::ExitCodeFor(end), c.code) << c.what;
  }
}

TEST(RunLog, TheOutcomeLineSaysWhatTheCodeMeans) {
  EXPECT_EQ(request::OutcomeLine(0), "Outcome: removed: nothing of the series remains; exit code 0");
  EXPECT_EQ(request::OutcomeLine(32),
            "Outcome: partly removed: run it again once the files named above are free; exit code 32");
  for (int code : {13, 1602, 1603, 1605, 1639, 1618, 740})
    EXPECT_EQ(request::OutcomeLine(code).find("unknown"), std::string::npos) << code;
  EXPECT_EQ(request::OutcomeLine(7), "Outcome: unknown; exit code 7");
  EXPECT_EQ(request::OutcomeText(13), "refused: the record names a folder the series cannot own; exit code 13");
}
