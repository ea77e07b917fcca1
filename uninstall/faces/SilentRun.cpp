#include "faces/SilentRun.h"

#include <windows.h>

#include "handover/FirstProcess.h"
#include "removal/RunLog.h"
#include "toolkit/base/Handles.h"

namespace silent {

bool ShowsNoWindow(const request::Request& request) {
  if (request.role == request::Role::Copy) return request.face == request::Face::Silent;
  return request.role == request::Role::FirstPhase && request.face != request::Face::Window;
}

void TSilentFace::OnMessagesWaiting() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

int Run(const request::Request& request, ownership::DeletionRoad road, removal::Observer& observer) {
  if (request.role == request::Role::Copy) return removal::RunRemoval(observer, road, request.logPath).exitCode;
  // The first phase: nobody to ask, so it hands over at once and ends with the copy's outcome.
  removal::Engine engine(observer, request.logPath);
  if (!engine.CommonStart()) return engine.Finish().exitCode;
  toolkit::UniqueHandle outcome;
  if (!engine.StartCopy(request, outcome)) return engine.Finish().exitCode;
  int code = request::exitcode::kFatal;
  if (ownership::WaitForOutcome(outcome, code)) return code;
  removal::NoteCopyEndedWithoutOutcome(request.logPath);
  return request::exitcode::kFatal;
}

}  // namespace silent
