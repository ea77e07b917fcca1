#include "faces/SilentRun.h"

namespace silent {

bool ShowsNoWindow(const request::Request& request) {
  if (request.role == request::Role::Copy) return request.face == request::Face::Silent;
  // The first phase, the usage text and the plan: a silent switch, the progress-only one included,
  // shows nothing.
  return request.face != request::Face::Window;
}

}  // namespace silent
