#include "removal/RunLog.h"

#include <windows.h>

#include <vector>

#include "handover/FirstProcess.h"
#include "logtext/LogText.h"
#include "pathrules/pathrules.h"
#include "removal/ErrorLog.h"
#include "request/Request.h"
#include "toolkit/base/Files.h"
#include "toolkit/base/Handles.h"

namespace removal {

namespace {

const char kNoOutcome[] = "The uninstall copy ended without telling its outcome";

// The program's version from its own version resource ("1.0.0"); empty where it has none.
std::string ProgramVersion() {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(VS_VERSION_INFO), MAKEINTRESOURCEA(16));  // RT_VERSION
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  const auto* bytes = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
  const DWORD size = found ? SizeofResource(nullptr, found) : 0;
  for (DWORD at = 0; bytes && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    VS_FIXEDFILEINFO info;
    CopyMemory(&info, bytes + at, sizeof info);
    if (info.dwSignature != 0xFEEF04BD) continue;
    return std::to_string(HIWORD(info.dwFileVersionMS)) + "." + std::to_string(LOWORD(info.dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info.dwFileVersionLS));
  }
  return std::string();
}

// The account the process runs as, "DOMAIN\\user"; empty where it cannot be told.
std::string Account() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::string();
  const toolkit::UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size ? size : 1);
  if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return std::string();
  char name[256] = "", domain[256] = "";
  DWORD nameLength = sizeof name, domainLength = sizeof domain;
  SID_NAME_USE use;
  if (!LookupAccountSidA(nullptr, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, name, &nameLength, domain,
                         &domainLength, &use))
    return std::string();
  return std::string(domain) + "\\" + name;
}

// How the first process that handed over to this copy was started, where it was; one line or none.
std::string StartedAsLine() {
  const std::string startedAs = handover::FirstProcessCommandLine();
  return startedAs.empty() ? std::string() : logtext::LogLine("Started as: " + logtext::PrintableName(startedAs));
}

// Where the log is, when and on which computer, which program and account, started how.
std::string Header(const std::string& path) {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD length = sizeof computer;
  if (!GetComputerNameA(computer, &length)) length = 0;
  return logtext::LogLine(logtext::DatedLogLine(path)) +
         logtext::LogLine(logtext::RunLogHeader({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond},
                                                std::string(computer, length))) +
         logtext::LogLine("Program: Uninstall " + ProgramVersion() + ", process " +
                          std::to_string(GetCurrentProcessId()) + ", account " + Account()) +
         StartedAsLine() + logtext::LogLine(std::string("Command line: ") + GetCommandLineA());
}

// The final path of an existing folder, links followed; empty where it cannot be opened.
std::wstring FinalFolderPath(const std::string& folder) { return ownership::FinalPathOf(toolkit::Widened(folder)); }

bool SameOrBelow(const std::wstring& inner, const std::wstring& outer) {
  return !outer.empty() && (ownership::SamePathText(inner, outer) || ownership::LiesInside(inner, outer));
}

}  // namespace

void RunLog::KeepOutOf(const std::vector<std::string>& folders) {
  if (!Wanted() || failed_) return;
  const std::wstring logFolder = FinalFolderPath(pathrules::FolderPart(path_));
  if (logFolder.empty()) return;  // no file can be made there anyway
  for (const std::string& folder : folders) {
    if (!SameOrBelow(logFolder, FinalFolderPath(folder))) continue;
    file_.Close();
    failed_ = true;
    return;
  }
}

RunLog::RunLog(std::string path, Start start) : path_(std::move(path)), start_(start), file_(path_) {}

void RunLog::Line(const std::string& text) {
  if (!Wanted() || failed_) return;
  if (!file_.Open()) {
    failed_ = true;
    return;
  }
  std::string bytes = logtext::LogLine(text);
  if (!begun_) bytes = Header(path_) + bytes;
  failed_ = !(!begun_ && start_ == Start::Anew ? file_.Replace(bytes) : file_.Append(bytes));
  begun_ = true;
}

void NoteCopyEndedWithoutOutcome(const std::string& path) {
  if (path.empty()) return;
  RunLog after(path, RunLog::Start::Continuing);
  after.Line(kNoOutcome);
  after.Line(request::OutcomeLine(request::exitcode::kFatal));
}

void NoteEndedBeforeTheRun(const std::string& path, const std::string& why, int exitCode, bool toErrorLog,
                           RunLog::Start start) {
  if (toErrorLog) {
    ErrorLog log;
    log.Add(why);
    log.Add(kEndOfLog);
    log.Close();
  }
  if (path.empty()) return;
  RunLog log(ownership::FullPathName(path), start);
  log.Line(why);
  log.Line(request::OutcomeLine(exitCode));
}

}  // namespace removal
