// Owners for what the tests get from the system beside the toolkit's owners (toolkit/base/Handles.h),
// so that it is given back on every path, a failed assertion's early return included.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace owners {

// A module loaded with LoadLibrary(Ex), as code or, for its resources, as a data file.
struct ModuleFreer {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer>;

}  // namespace owners
