#include "removal/Run.h"

#include <exception>
#include <string>

#include "handover/FirstProcess.h"
#include "removal/RunLog.h"
#include "toolkit/base/Handles.h"

namespace removal {

namespace {

const char kDeclinedLine[] = "Declined at the question: nothing was removed.";

// Calls the face where nothing of the run depends on it any more: what it throws goes no further.
template <typename Call>
void TellOnly(Call call) {
  try {
    call();
  } catch (...) {
  }
}

Outcome WithExitCode(int code) {
  Outcome outcome;
  outcome.exitCode = code;
  return outcome;
}

// The first phase: asked, then the copy started with the request's face and log, and its outcome
// awaited: this process ends with the copy's code, or fails where the copy ended without one.
Outcome FirstPhase(const request::Request& request, Observer& face) {
  Engine engine(face, request.logPath);
  bool wanted = false;
  if (!engine.Ask([](Observer& asked) { return asked.AskToRemove(); }, wanted)) return engine.Finish();
  if (!wanted) {
    // Declined at the question: the log asked for says so too.
    NoteEndedBeforeTheRun(request.logPath, kDeclinedLine, request::exitcode::kDeclined, false);
    return WithExitCode(request::exitcode::kDeclined);
  }
  // Never in place: any start but the copy's asks and hands over.
  if (!engine.CommonStart()) return engine.Finish();
  toolkit::UniqueHandle told;
  if (!engine.StartCopy(request, told)) return engine.Finish();
  TellOnly([&face] { face.OnHandedOver(); });
  Outcome outcome = WithExitCode(request::exitcode::kFatal);
  outcome.handedOver = true;
  if (!handover::WaitForOutcome(told, outcome.exitCode)) {
    outcome.exitCode = request::exitcode::kFatal;
    NoteCopyEndedWithoutOutcome(request.logPath);
  }
  return outcome;
}

// The copy: the common start, the removal pass and the end, each told to the face. The plan is the
// same walk in the started process with nothing done, and its lines told instead.
Outcome Copy(const request::Request& request, ownership::DeletionRoad road, Observer& face, Deeds deeds) {
  Engine engine(face, request.logPath, deeds);
  bool shown = false;
  if (!engine.Ask(
          [](Observer& shows) {
            shows.OnRemovalStarts();
            return true;
          },
          shown))
    return engine.Finish();
  if (engine.CommonStart()) engine.RemoveSeries(road);
  return engine.Finish();
}

}  // namespace

Outcome Run(const request::Request& request, ownership::DeletionRoad road, Observer& face) {
  switch (request.role) {
    case request::Role::Usage:
      // It removes nothing, so its exit code is never the one of a removal: "invalid command
      // line", as Windows Installer gives.
      TellOnly([&face] { face.OnUsage(request::UsageText()); });
      return WithExitCode(request::exitcode::kBadCommandLine);
    case request::Role::FirstPhase:
      return FirstPhase(request, face);
    case request::Role::Plan:
      return Copy(request, road, face, Deeds::Planned);
    case request::Role::Copy:
      break;
  }
  return Copy(request, road, face, Deeds::Done);
}

}  // namespace removal
