#include "removal/RunLog.h"

#include <windows.h>

#include "pathrules/pathrules.h"
#include "request/Request.h"
#include "toolkit/base/Files.h"

namespace removal {

namespace {

const char kNoOutcome[] = "The uninstall copy ended without telling its outcome";

std::string Header() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD length = sizeof computer;
  if (!GetComputerNameA(computer, &length)) length = 0;
  return pathrules::RunLogHeader({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond},
                                 std::string(computer, length));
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
  std::string bytes = pathrules::LogLine(text);
  if (!begun_) bytes = pathrules::LogLine(Header()) + bytes;
  failed_ = !(!begun_ && start_ == Start::Anew ? file_.Replace(bytes) : file_.Append(bytes));
  begun_ = true;
}

void NoteCopyEndedWithoutOutcome(const std::string& path) {
  if (path.empty()) return;
  RunLog after(path, RunLog::Start::Continuing);
  after.Line(kNoOutcome);
  after.Line(request::OutcomeLine(request::exitcode::kFatal));
}

}  // namespace removal
