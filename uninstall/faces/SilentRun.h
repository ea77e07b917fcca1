// The face of a run that shows no window: the first phase of "/S", "/VERYSILENT" or "/SILENT",
// which hands over and waits for the copy's outcome, and the copy of "/S" or "/VERYSILENT", which
// removes; "/?" and the plan ("/PLAN") with any of them. Nothing is shown and nobody is asked: the run's outcome is the
// exit code, and its lines are in the logs.
#pragma once

#include <string>

#include "removal/Removal.h"
#include "request/Request.h"

namespace silent {

// Whether a start with this request runs without a window (the window shows the rest).
bool ShowsNoWindow(const request::Request& request);

// The face that shows nothing and answers every question with "go on".
class TSilentFace : public removal::Observer {
 public:
  void OnStatus(const std::string&) override {}
  void OnLine(const std::string&) override {}
  void OnProgress(unsigned, unsigned) override {}
  void OnEnd(const removal::Outcome&) override {}
};

}  // namespace silent
