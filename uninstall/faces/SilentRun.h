// The faces of the removal that show no window: the first phase of "/S", "/VERYSILENT" or
// "/SILENT", which hands over and waits for the copy's outcome, and the copy of "/S" or
// "/VERYSILENT", which removes. Nothing is shown and nobody is waited for: every question and
// every report becomes the exit code.
#pragma once

#include "ownership/Ownership.h"
#include "removal/Removal.h"
#include "request/Request.h"

namespace silent {

// Whether a start with this request runs without a window (the window shows the rest).
bool ShowsNoWindow(const request::Request& request);

// The face that shows nothing. Messages that reach the thread while it waits are handled, so that
// the wait for the first process never spins on them.
class TSilentFace : public removal::Observer {
 public:
  void OnStatus(const std::string&) override {}
  void OnLine(const std::string&) override {}
  void OnProgress(unsigned, unsigned) override {}
  void OnMessagesWaiting() override;
  void OnEnd(const removal::Outcome&) override {}
};

// The run of a start that shows no window, told to `observer`; the process's exit code.
int Run(const request::Request& request, ownership::DeletionRoad road, removal::Observer& observer);

}  // namespace silent
