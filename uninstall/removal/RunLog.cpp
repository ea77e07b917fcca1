#include "RunLog.h"

#include <windows.h>

#include "pathrules.h"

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

}  // namespace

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
  RunLog after(ownership::FullPathName(path), RunLog::Start::Continuing);
  after.Line(kNoOutcome);
  after.Line(pathrules::OutcomeLine(pathrules::exitcode::kFatal));
}

}  // namespace removal
