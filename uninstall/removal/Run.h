// The whole run for one request, in one place: the first phase (common start, the copy made and
// started, its outcome awaited) or the copy's (common start, removal, end), or the usage text. The
// face shows what the run tells it and answers what it asks; it starts nothing itself.
#pragma once

#include "ownership/Ownership.h"
#include "removal/Removal.h"
#include "request/Request.h"

namespace removal {

// Runs `request` to its end, told to `face`; `road` is how the purges delete files. The outcome's
// exitCode is the process's exit code. No exception leaves it, whatever the face throws.
Outcome Run(const request::Request& request, ownership::DeletionRoad road, Observer& face);

}  // namespace removal
