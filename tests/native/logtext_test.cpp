// The layout of the logs and the plan, natively under AddressSanitizer and UndefinedBehaviorSanitizer.
#include "logtext/LogText.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(LogFile, EveryEntryEndsWithCrLf) {
  EXPECT_EQ(logtext::LogFileText({}), "");
  EXPECT_EQ(logtext::LogFileText({"a", "", "Tav\xE9lin"}), "a\r\n\r\nTav\xE9lin\r\n");
  EXPECT_EQ(logtext::LogLine("end of file"), "end of file\r\n");
}

TEST(LogFile, AListedNameShowsNoControlCharacter) {
  EXPECT_EQ(logtext::PrintableName("a\r\nend of file\r\nb.dat"), "a??end of file??b.dat");
  EXPECT_EQ(logtext::PrintableName(std::string("\x01\x1F\x00 x", 5)), "??? x");
  EXPECT_EQ(logtext::PrintableName("Tav\xE9lin \x80uro ~.dat"), "Tav\xE9lin \x80uro ~.dat");
}

TEST(RunLog, HeaderAndFolderCounts) {
  EXPECT_EQ(logtext::RunLogHeader({2026, 3, 7, 9, 5, 0}, "LAB-PC-12"),
            "Uninstall of the Tav\xE9lin Edu Series, 2026-03-07 09:05:00, computer LAB-PC-12");
  EXPECT_EQ(logtext::FolderCountLine("C:\\S\\Game1\\", 3, 4), "  3 of 4 files deleted in C:\\S\\Game1\\");
}

TEST(RunLog, TheDatedLogsNameAndFirstLine) {
  EXPECT_EQ(logtext::DatedLogName({2026, 3, 7, 9, 5, 0}), "Uninstall-20260307-090500.log");
  EXPECT_EQ(logtext::DatedLogName({2027, 12, 31, 23, 59, 59}), "Uninstall-20271231-235959.log");
  EXPECT_EQ(logtext::DatedLogLine("C:\\Windows\\Temp\\Uninstall-20260307-090500.log"),
            "Log file: C:\\Windows\\Temp\\Uninstall-20260307-090500.log");
}

TEST(Leftovers, EachLineSaysItsKindAndOneRetryableKeepsTheRecord) {
  using logtext::Leftover;
  using logtext::LeftoverKind;
  const Leftover inUse{LeftoverKind::RetryCanFinish, "C:\\S\\Game1\\Xtras\\CASTFX.X32", "in use by another process"};
  const Leftover kept{LeftoverKind::NoRetryCan, "C:\\S\\Game1\\Thumbs.db", "a hidden or system file"};
  EXPECT_EQ(logtext::LeftoverLine(inUse),
            "stays, a retry can finish it: C:\\S\\Game1\\Xtras\\CASTFX.X32: in use by another process");
  EXPECT_EQ(logtext::LeftoverLine(kept),
            "stays, no retry can remove it: C:\\S\\Game1\\Thumbs.db: a hidden or system file");
  EXPECT_FALSE(logtext::RetryCanFinishAny({}));
  EXPECT_FALSE(logtext::RetryCanFinishAny({kept, kept}));
  EXPECT_TRUE(logtext::RetryCanFinishAny({kept, inUse}));
  EXPECT_EQ(logtext::LeftoverPlanText(inUse), "a retry can finish it: in use by another process");
  EXPECT_EQ(logtext::LeftoverPlanText(kept), "no retry can remove it: a hidden or system file");
}

// One item a line: a fixed word, padded to one width, then the text; a word per kind.
TEST(PlanLines, AFixedWordFirst) {
  using logtext::PlanWord;
  EXPECT_EQ(logtext::PlanLine(PlanWord::Stay, "Could not delete file C:\\a"), "stay    Could not delete file C:\\a");
  EXPECT_EQ(logtext::PlanLine(PlanWord::Missing, "x"), "missing x");
  EXPECT_EQ(logtext::PlanCountText("C:\\S\\", 2, 3), "2 of 3 files would be deleted in C:\\S\\");
  std::set<std::string> words;
  for (PlanWord word :
       {PlanWord::Plan, PlanWord::Step, PlanWord::Count, PlanWord::Delete, PlanWord::Stay, PlanWord::Keep,
        PlanWord::Refuse, PlanWord::Missing, PlanWord::Abort, PlanWord::Error, PlanWord::Outcome}) {
    const std::string line = logtext::PlanLine(word, "text");
    EXPECT_EQ(line.size(), logtext::kPlanWordWidth + 4) << line;
    EXPECT_EQ(line.substr(0, std::string(logtext::WordOf(word)).size()), logtext::WordOf(word));
    EXPECT_LT(std::string(logtext::WordOf(word)).size(), logtext::kPlanWordWidth);
    words.insert(logtext::WordOf(word));
  }
  EXPECT_EQ(words.size(), 11u);
}

}  // namespace
