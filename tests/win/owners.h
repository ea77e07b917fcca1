// Owners for what the tests get from the system beside the toolkit's handles (toolkit/base/Handles.h),
// so that it is given back on every path, a failed assertion's early return included.
#pragma once

#include <windows.h>

#include <memory>

namespace owners {

// Memory the system allocated for the caller with LocalAlloc: security descriptors, SIDs and the
// texts converted from them. `UniqueLocal<char>` for a text, `UniqueLocal<void>` for a descriptor.
struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <typename T>
using UniqueLocal = std::unique_ptr<T, LocalFreer>;

}  // namespace owners
