#include "SilentRun.h"

#include <windows.h>

#include "FirstProcess.h"
#include "Handles.h"
#include "RunLog.h"

namespace silent {

bool ShowsNoWindow(const pathrules::Request& request) {
  if (request.role == pathrules::Role::Copy) return request.face == pathrules::Face::Silent;
  // A plan shows its list in the window, or nothing at all: it is over before a bar could tell much.
  if (request.role == pathrules::Role::Plan) return request.face != pathrules::Face::Window;
  return request.role == pathrules::Role::FirstPhase && request.face != pathrules::Face::Window;
}

void TSilentFace::OnMessagesWaiting() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

int Run(const pathrules::Request& request, ownership::DeletionRoad road, removal::Observer& observer) {
  if (request.role == pathrules::Role::Copy) return removal::RunRemoval(observer, road, request.logPath).exitCode;
  if (request.role == pathrules::Role::Plan) return removal::RunPlan(observer, road, request.logPath).exitCode;
  // The first phase: nobody to ask, so it hands over at once and ends with the copy's outcome.
  removal::Engine engine(observer, request.logPath);
  if (!engine.CommonStart()) return engine.Finish().exitCode;
  toolkit::UniqueHandle outcome;
  if (!engine.StartCopy(request, outcome)) return engine.Finish().exitCode;
  int code = pathrules::exitcode::kFatal;
  if (ownership::WaitForOutcome(outcome, code)) return code;
  removal::NoteCopyEndedWithoutOutcome(request.logPath);
  return pathrules::exitcode::kFatal;
}

}  // namespace silent
