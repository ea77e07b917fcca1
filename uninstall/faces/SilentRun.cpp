#include "faces/SilentRun.h"

namespace silent {

bool ShowsNoWindow(const request::Request& request) {
  if (request.role == request::Role::Copy) return request.face == request::Face::Silent;
  // The first phase and the usage text: a silent switch, the progress-only one included, shows nothing.
  return request.face != request::Face::Window;
}

}  // namespace silent
