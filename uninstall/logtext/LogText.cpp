#include "logtext/LogText.h"

#include <algorithm>
#include <iterator>

namespace logtext {

namespace {

const char kLogTitle[] = "Uninstall of the Tav\xE9lin Edu Series";
const char kDatedLogPrefix[] = "Uninstall-";

}  // namespace

std::string PrintableName(std::string name) {
  std::replace_if(
      name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }, '?');
  return name;
}

std::string LogLine(const std::string& entry) { return entry + "\r\n"; }

std::string LogFileText(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += LogLine(entry);
  return text;
}

namespace {

std::string TwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

std::string RunLogHeader(const LocalTime& t, const std::string& computer) {
  return std::string(kLogTitle) + ", " + std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) +
         " " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second) + ", computer " + computer;
}

std::string FolderCountLine(const std::string& folder, unsigned deleted, unsigned listed) {
  return "  " + std::to_string(deleted) + " of " + std::to_string(listed) + " files deleted in " + folder;
}

std::string DatedLogName(const LocalTime& t) {
  return std::string(kDatedLogPrefix) + std::to_string(t.year) + TwoDigits(t.month) + TwoDigits(t.day) + "-" +
         TwoDigits(t.hour) + TwoDigits(t.minute) + TwoDigits(t.second) + ".log";
}

std::string DatedLogLine(const std::string& path) { return "Log file: " + path; }

namespace {
const char* KindText(LeftoverKind kind) {
  return kind == LeftoverKind::RetryCanFinish ? "a retry can finish it" : "no retry can remove it";
}
}  // namespace

std::string LeftoverLine(const Leftover& leftover) {
  return std::string("stays, ") + KindText(leftover.kind) + ": " + leftover.path + ": " + leftover.reason;
}

std::string LeftoverPlanText(const Leftover& leftover) {
  return std::string(KindText(leftover.kind)) + ": " + leftover.reason;
}

bool RetryCanFinishAny(const std::vector<Leftover>& leftovers) {
  return std::any_of(leftovers.begin(), leftovers.end(),
                     [](const Leftover& leftover) { return leftover.kind == LeftoverKind::RetryCanFinish; });
}

const char* WordOf(PlanWord word) {
  // In the order of PlanWord.
  static const char* const kWords[] = {"plan",   "step",    "count", "delete", "stay",   "keep",
                                       "refuse", "missing", "abort", "error",  "outcome"};
  static_assert(std::size(kWords) == static_cast<std::size_t>(PlanWord::Outcome) + 1, "a word for each kind");
  const auto index = static_cast<std::size_t>(word);
  return index < std::size(kWords) ? kWords[index] : "?";
}

std::string PlanLine(PlanWord word, const std::string& text) {
  std::string line = WordOf(word);
  line.resize(kPlanWordWidth, ' ');
  return line + text;
}

std::string PlanHeadingText() {
  return "Nothing was removed: this is what the uninstall would do now, and what it would leave.";
}

std::string PlanCountText(const std::string& folder, unsigned deleted, unsigned listed) {
  return std::to_string(deleted) + " of " + std::to_string(listed) + " files would be deleted in " + folder;
}

}  // namespace logtext
