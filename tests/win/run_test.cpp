// The whole run through removal::Run, driven by a face of the test's own that has no window at all:
// what the first phase and the copy ask and tell it, and a face that throws.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "fixture.h"
#include "formrun.h"
#include "removal/Run.h"
#include "reports.h"
#include "request/Request.h"
#include "series.h"

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

const char kCopyNotStarted[] = "Could not start uninstall copy ";

// A face with no window: notes what it is asked and told, and throws where a case asks it to.
struct TestFace : removal::Observer {
  bool wantsRemoval = true;
  bool throwsWhenAsked = false;
  std::string throwsAtStatus;  // the status at which it throws
  int asked = 0, handedOver = 0, removalStarts = 0, ends = 0;
  std::vector<std::string> statuses, lines;
  removal::Outcome ended;

  bool AskToRemove() override {
    ++asked;
    if (throwsWhenAsked) throw std::runtime_error("the face broke while it asked");
    return wantsRemoval;
  }
  void OnHandedOver() override { ++handedOver; }
  void OnRemovalStarts() override { ++removalStarts; }
  void OnStatus(const std::string& text) override {
    statuses.push_back(text);
    if (text == throwsAtStatus) throw std::runtime_error("the face broke at " + text);
  }
  void OnLine(const std::string& line) override { lines.push_back(line); }
  void OnProgress(unsigned, unsigned) override {}
  void OnEnd(const removal::Outcome& outcome) override {
    ++ends;
    ended = outcome;
  }
};

class RunTest : public StagedTest {
 protected:
  // The request as the program's entry reads it, with the run's log in this test's folder.
  request::Request RequestFor(std::vector<std::string> arguments) {
    arguments.push_back("/LOG=" + RunLogPath());
    return request::RequestFor(arguments);
  }
  std::string RunLogPath() const { return root + "run.log"; }
  std::string RunLog() const { return staging::Exists(RunLogPath()) ? staging::ReadFile(RunLogPath()) : ""; }
};

std::vector<std::string> StatusesWithoutDots(const series::Layout& layout) {
  std::vector<std::string> statuses;
  for (const std::string& status : TypicalStatuses(layout))
    if (!status.empty()) statuses.push_back(status.substr(0, status.size() - 3));
  return statuses;
}

TEST_F(RunTest, TheCopyShowsItselfTellsEveryStepAndEnds) {
  const series::Layout layout = StageSeries();
  TestFace face;
  const removal::Outcome outcome = removal::Run(RequestFor({"go"}), formrun::Road(), face);
  EXPECT_EQ(face.asked, 0);
  EXPECT_EQ(face.removalStarts, 1);
  EXPECT_EQ(face.handedOver, 0);
  EXPECT_THAT(face.statuses, ElementsAreArray(StatusesWithoutDots(layout)));
  EXPECT_THAT(face.lines, IsEmpty());
  EXPECT_EQ(face.ends, 1);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(face.ended.exitCode, 0);
  EXPECT_TRUE(NoneExist(layout.files));
  EXPECT_FALSE(staging::RecordExists());
  EXPECT_THAT(RunLog(), HasSubstr("exit code 0"));
}

// The first phase asks; where it cannot make its copy (here the Windows folder's Temp is held for
// deletion, so that the test program is never copied and started), the line says so and nothing of
// the series is touched. Where the face declines, nothing happens but the run's log, which says so.
TEST_F(RunTest, TheFirstPhaseAsksThenHandsOverOrSaysWhyNot) {
  const series::Layout layout = StageSeries();
  const staging::HeldForDeletion noCopy(series::WindowsTemp());
  ASSERT_TRUE(noCopy.Held());
  {
    TestFace face;
    face.wantsRemoval = false;
    const removal::Outcome outcome = removal::Run(RequestFor({}), formrun::Road(), face);
    EXPECT_EQ(face.asked, 1);
    EXPECT_EQ(outcome.exitCode, reports::kDeclined);
    EXPECT_EQ(face.ends, 0);
    EXPECT_THAT(face.statuses, IsEmpty());
    EXPECT_THAT(RunLog(), HasSubstr("Declined at the question: nothing was removed."));
    EXPECT_THAT(RunLog(), HasSubstr("exit code 1602"));
    EXPECT_FALSE(staging::Exists(staging::kLogFile));
  }
  TestFace face;
  const removal::Outcome outcome = removal::Run(RequestFor({}), formrun::Road(), face);
  EXPECT_EQ(face.asked, 1);
  EXPECT_EQ(face.removalStarts, 0);
  EXPECT_EQ(face.handedOver, 0);
  ASSERT_EQ(face.lines.size(), 2u);
  EXPECT_EQ(face.lines[0].compare(0, sizeof kCopyNotStarted - 1, kCopyNotStarted), 0) << face.lines[0];
  EXPECT_EQ(face.lines[1], reports::kEndOfLog);
  EXPECT_EQ(face.ends, 1);
  EXPECT_TRUE(outcome.copyNotStarted);
  EXPECT_FALSE(outcome.handedOver);
  EXPECT_EQ(outcome.exitCode, reports::kFatal);
  EXPECT_TRUE(AllExist(layout.files));
  EXPECT_TRUE(staging::RecordExists());
  EXPECT_THAT(RunLog(), HasSubstr("exit code 1603"));
}

// Whatever a face throws stays inside the run: the run ends there as a host error would, with its
// outcome and exit code, the face is still told the end, and the run's log says why.
TEST_F(RunTest, AFaceThatThrowsStillEndsTheRunWithItsOutcome) {
  struct {
    const char* what;
    std::vector<std::string> arguments;
    bool throwsWhenAsked;
    const char* throwsAtStatus;
    const char* message;
  } cases[] = {
      {"asked, in the first phase", {}, true, "", "the face broke while it asked"},
      {"told a step, in the copy", {"go"}, false, "Deleting program files", "the face broke at Deleting program files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    staging::DeleteRecord();
    staging::RemoveLogFile();
    series::RemoveTree(RunLogPath());
    const series::Layout layout = StageSeries();
    TestFace face;
    face.throwsWhenAsked = c.throwsWhenAsked;
    face.throwsAtStatus = c.throwsAtStatus;
    const removal::Outcome outcome = removal::Run(RequestFor(c.arguments), formrun::Road(), face);
    EXPECT_EQ(outcome.ending, removal::Ending::HostError);
    EXPECT_EQ(outcome.hostError, c.message);
    EXPECT_EQ(outcome.exitCode, reports::kFatal);
    EXPECT_EQ(face.ends, 1);
    EXPECT_EQ(face.ended.exitCode, reports::kFatal);
    // Stopped where the face broke: the program folders and the record stay for a second run.
    EXPECT_TRUE(staging::RecordExists());
    EXPECT_TRUE(staging::Exists(layout.appDir + "UNINST.EXE"));
    EXPECT_THAT(face.statuses, Not(Contains("Deleting registry entries")));
    EXPECT_THAT(RunLog(), HasSubstr(std::string("Error: ") + c.message));
    EXPECT_THAT(RunLog(), HasSubstr("exit code 1603"));
  }
}

}  // namespace
