#include "request/Request.h"

#include <algorithm>
#include <iterator>

#include "pathrules/pathrules.h"

namespace request {

namespace {

const char kCopyArgument[] = "go";
// Switches, in upper case; a switch is recognised in any case.
// The first of the silent switches is the one the copy is handed.
const char* const kSilentSwitches[] = {"/S", "/VERYSILENT"};
const char kProgressOnlySwitch[] = "/SILENT";
const char kLogSwitch[] = "/LOG=";
const char kBareLogSwitch[] = "/LOG";
const char kUsageSwitch[] = "/?";
const char* const kPlanSwitches[] = {"/PLAN", "/WHATIF"};
const char* const kAcceptedSwitches[] = {"/SUPPRESSMSGBOXES", "/NORESTART"};
// What each exit code means: for the log's last line, and in short for the usage text, in the order
// the usage text lists them.
const struct {
  int code;
  const char* meaning;
  const char* inUsage;
} kExitCodes[] = {
    {exitcode::kRemoved, "removed: nothing of the series remains",
     "removed (what no run can remove may stay, named in the log)"},
    {exitcode::kPartlyRemoved, "partly removed: run it again once the files named above are free",
     "partly removed (run it again once the files named in the log are free)"},
    {exitcode::kRefused, "refused: the record names a folder the series cannot own",
     "refused (the record names a folder the series cannot own)"},
    {exitcode::kDeclined, "declined", "declined (or nobody could see the question: use /S)"},
    {exitcode::kFatal, "failed", "failed"},
    {exitcode::kNothingInstalled, "not installed: there is no install record", "not installed"},
    {exitcode::kAnotherRunning, "not run: another start of the uninstaller is running",
     "another start of the uninstaller is running"},
    {exitcode::kNotElevated, "not run: administrator rights are needed", "no administrator rights"},
    {exitcode::kBadCommandLine, "not run: usage asked of a silent run", "this text was asked for (nothing removed)"},
};
// One switch a line and one exit code a line, each short enough for the dialog's width: a line the
// dialog wrapped would break inside a switch. The exit codes follow, from kExitCodes.
const char kUsage[] =
    "Removes the Tav\xE9lin Edu Series: its ini file, Start-menu folder, desktop shortcut, program "
    "folders and install record.\r\n\r\n"
    "UNINST.EXE [/PLAN | /WHATIF] [/S | /VERYSILENT | /SILENT]\r\n"
    "        [/LOG=path | /LOG] [/SUPPRESSMSGBOXES] [/NORESTART]\r\n\r\n"
    "(none): asks, then shows each step and the result.\r\n"
    "/S, /VERYSILENT: no window at all; nothing is asked.\r\n"
    "/SILENT: only the progress window; nothing is asked.\r\n"
    "/LOG=path: a log of the whole run in that file.\r\n"
    "/LOG: the same log, with a dated name, in the temporary folder.\r\n"
    "/PLAN, /WHATIF: shows what it would do and its exit code; removes nothing.\r\n"
    "/SUPPRESSMSGBOXES: accepted; it changes nothing.\r\n"
    "/NORESTART: accepted; it changes nothing.\r\n\r\n"
    "Exit codes:";

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string RelaunchCommandLine(const std::string& copyPath) { return "\"" + copyPath + "\" go"; }

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> arguments;
  std::string::size_type i = 0;
  const std::string::size_type n = commandLine.size();
  while (true) {
    while (i < n && IsBlank(commandLine[i])) ++i;
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    for (; i < n && (quoted || !IsBlank(commandLine[i])); ++i) {
      if (commandLine[i] == '"')
        quoted = !quoted;
      else
        argument += commandLine[i];
    }
    arguments.push_back(argument);
  }
  return arguments;
}

std::string ExecutableFileName(const std::string& front) {
  std::string::size_type lastName = front.find_last_of("\\:");
  lastName = lastName == std::string::npos ? 0 : lastName + 1;
  return front.find('.', lastName) == std::string::npos ? front + ".exe" : front;
}

std::vector<std::string> ProgramArguments(const std::string& commandLine, const PathTest& isOwnProgram) {
  std::string::size_type start = 0;
  while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
  if (start < commandLine.size() && commandLine[start] != '"') {
    for (const std::string& front : pathrules::NameCandidates(commandLine)) {
      if (front.find('"') != std::string::npos) break;  // quotes group by the host's rule from here on
      if (isOwnProgram(ExecutableFileName(front))) return SplitCommandLine(commandLine.substr(start + front.size()));
    }
  }
  std::vector<std::string> words = SplitCommandLine(commandLine);
  if (!words.empty()) words.erase(words.begin());
  return words;
}

namespace {

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

template <std::size_t N>
bool IsOneOf(const std::string& text, const char* const (&texts)[N]) {
  return std::any_of(std::begin(texts), std::end(texts), [&](const char* one) { return text == one; });
}

// Reads one switch into the request; false where the argument is none of the switches.
bool ReadSwitch(const std::string& argument, Request& request) {
  const std::string upper = pathrules::AsciiUpper(argument);
  if (IsOneOf(upper, kSilentSwitches)) {
    request.face = Face::Silent;
  } else if (upper == kProgressOnlySwitch) {
    if (request.face == Face::Window) request.face = Face::ProgressOnly;
  } else if (StartsWith(upper, kLogSwitch)) {
    request.logPath = argument.substr(std::string(kLogSwitch).size());
    request.datedLog = false;
  } else if (upper == kBareLogSwitch) {
    request.logPath.clear();
    request.datedLog = true;
  } else if (upper == kUsageSwitch) {
    request.role = Role::Usage;
  } else if (IsOneOf(upper, kPlanSwitches)) {
    request.plan = true;
  } else {
    return IsOneOf(upper, kAcceptedSwitches);
  }
  return true;
}

}  // namespace

Request RequestFor(const std::vector<std::string>& arguments) {
  Request request;
  bool onlySwitches = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i == 0 && arguments[0] == kCopyArgument) continue;
    if (!ReadSwitch(arguments[i], request)) onlySwitches = false;
  }
  if (request.role != Role::Usage && onlySwitches && !arguments.empty() && arguments[0] == kCopyArgument)
    request.role = Role::Copy;
  // A plan runs in the process that was started, whatever else the start asks for; only the usage
  // text goes before it.
  if (request.role != Role::Usage && request.plan) request.role = Role::Plan;
  return request;
}

Request ReadRequest(const std::vector<std::string>& arguments, const PathMap& absolute) {
  Request request = RequestFor(arguments);
  if (!request.logPath.empty()) request.logPath = absolute(request.logPath);
  return request;
}

std::string CopyCommandLine(const std::string& copyPath, const Request& request) {
  std::string commandLine = RelaunchCommandLine(copyPath);
  if (request.face == Face::Silent) commandLine += std::string(" ") + kSilentSwitches[0];
  if (request.face == Face::ProgressOnly) commandLine += std::string(" ") + kProgressOnlySwitch;
  // The path holds no quote (the split removed them), so quotes keep its blanks in one argument.
  if (!request.logPath.empty()) commandLine += std::string(" \"") + kLogSwitch + request.logPath + "\"";
  return commandLine;
}

std::string UsageText() {
  std::string text = kUsage;
  for (const auto& known : kExitCodes) text += "\r\n" + std::to_string(known.code) + " " + known.inUsage;
  return text;
}

int ExitCodeFor(const RunEnd& end) {
  if (end.copyFailed || end.hostError) return exitcode::kFatal;
  if (end.noRecord) return exitcode::kNothingInstalled;
  if (end.refused) return exitcode::kRefused;
  if (end.aborted) return exitcode::kFatal;
  return end.remains ? exitcode::kPartlyRemoved : exitcode::kRemoved;
}

std::string OutcomeText(int exitCode) {
  std::string meaning = "unknown";
  for (const auto& known : kExitCodes)
    if (known.code == exitCode) meaning = known.meaning;
  return meaning + "; exit code " + std::to_string(exitCode);
}

std::string OutcomeLine(int exitCode) { return "Outcome: " + OutcomeText(exitCode); }

}  // namespace request
