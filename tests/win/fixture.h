// A test's own staged state: a fresh folder, a clean record and no log file, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pending.h"
#include "series.h"
#include "staging.h"

class StagedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The sample series staged inside this test's folder; `adjust` may change the options first.
  template <typename Adjust>
  series::Layout StageSeries(Adjust adjust) {
    series::Options options = DefaultOptions();
    adjust(options);
    return series::Stage(options);
  }
  series::Layout StageSeries() {
    return StageSeries([](series::Options&) {});
  }
  series::Options DefaultOptions() const;

  // The log file's lines; fails the test where a line is not ended by CR LF.
  std::vector<std::string> LogFileLines() const;

  std::string root;  // this test's folder, ending with '\'

 private:
  pending::Snapshot pendingOperations_;  // what a run schedules for the next restart is taken back
};

// What the label shows, in order, while a staged series goes without a failure.
std::vector<std::string> TypicalStatuses(const series::Layout& layout);

bool AllExist(const std::vector<std::string>& paths);
bool NoneExist(const std::vector<std::string>& paths);
