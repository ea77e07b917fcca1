// The copy's wait for the process that started it, on real processes and handles: it waits for a
// handed-over process to end, gives up at its limit, and waits for nothing where the variable names
// no other process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver.h"
#include "handover/FirstProcess.h"
#include "reports.h"
#include "staging.h"
#include "toolkit/base/Handles.h"

namespace {

std::string ValueOf(HANDLE handle) { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }

// A handle of `process` of this process's own, for the wait to take (and close).
std::string HandOver(HANDLE process) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
  return ValueOf(copy);
}

DWORD WaitWithVariable(const std::string& value, DWORD timeoutMs) {
  SetEnvironmentVariableA(handover::kFirstProcessVariable, value.c_str());
  const DWORD start = GetTickCount();
  handover::WaitForFirstProcess(timeoutMs, [](HANDLE object, unsigned long ms) { WaitForSingleObject(object, ms); });
  return GetTickCount() - start;
}

bool VariableGone() { return GetEnvironmentVariableA(handover::kFirstProcessVariable, nullptr, 0) == 0; }

class Handover : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(asking.Started());
    question = driver::WaitForMainWindow(asking.Id());
    ASSERT_TRUE(question);
    first.reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, asking.Id()));
    ASSERT_TRUE(first);
  }
  void TearDown() override { SetEnvironmentVariableA(handover::kFirstProcessVariable, nullptr); }
  bool FirstRuns() const { return WaitForSingleObject(first.get(), 0) == WAIT_TIMEOUT; }

  driver::Process asking{driver::UninstallExe(), ""};  // an uninstaller that asks until it is closed
  HWND question = nullptr;
  toolkit::UniqueHandle first;
};

TEST_F(Handover, WaitsUntilTheFirstProcessHasEnded) {
  ASSERT_TRUE(driver::ClickButton(question, "&Close"));  // it ends a moment later
  WaitWithVariable(HandOver(first.get()), 20000);
  EXPECT_FALSE(FirstRuns());
  EXPECT_TRUE(VariableGone());
}

TEST_F(Handover, GivesUpAtItsLimitWhileTheFirstProcessRuns) {
  EXPECT_GE(WaitWithVariable(HandOver(first.get()), 300), 250u);
  EXPECT_TRUE(FirstRuns());
  EXPECT_TRUE(VariableGone());
}

TEST_F(Handover, WaitsForNothingWhereTheVariableNamesNoOtherProcess) {
  const toolkit::UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  HANDLE duplicated = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &duplicated,
                              SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0));
  const toolkit::UniqueHandle self(duplicated);
  // Each would keep a wait going to its limit: an event nobody sets, this very process, a handle
  // value that nothing holds, and texts that are no handle.
  for (const std::string& value : {ValueOf(event.get()), ValueOf(self.get()), std::string("999999"), std::string("0"),
                                   std::string("x12"), std::string("")}) {
    EXPECT_LT(WaitWithVariable(value, 20000), 10000u) << value;
    EXPECT_TRUE(VariableGone());
  }
  EXPECT_TRUE(FirstRuns());
}

}  // namespace

namespace outcome {

// The first process's side of the hand-over, on real processes: what the started program tells
// arrives, and a program that ends without telling ends the wait.
TEST(HandoverOutcome, TheToldCodeArrivesAndAnEndWithoutOneEndsTheWait) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, staging::kRecordKey);
  const std::string program = driver::UninstallExe();
  struct {
    const char* arguments;
    bool told;
    unsigned long code;
  } cases[] = {
      {" go /S", true, reports::kNothingInstalled},  // the copy's role: no record, nothing installed
      {" /S /?", false, 0},  // usage asked of a silent run: the program ends at once, telling nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    toolkit::UniqueHandle outcome;
    ASSERT_TRUE(handover::StartProgramHandingOverThisProcess(program, "\"" + program + "\"" + c.arguments, outcome));
    ASSERT_TRUE(outcome);
    int code = -1;
    EXPECT_EQ(handover::WaitForOutcome(outcome, code), c.told);
    if (c.told) {
      EXPECT_EQ(static_cast<unsigned long>(code), c.code);
    }
    EXPECT_EQ(GetEnvironmentVariableA(handover::kOutcomeVariable, nullptr, 0),
              0u);  // nothing else started inherits it
  }
}

}  // namespace outcome
