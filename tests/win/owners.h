// Owners for what the tests get from the system beside the toolkit's owners (toolkit/base/Handles.h),
// so that it is given back on every path, a failed assertion's early return included.
#pragma once

#include <windows.h>

#include <oleauto.h>
#include <unknwn.h>

#include <memory>
#include <type_traits>

namespace owners {

// A module loaded with LoadLibrary(Ex), as code or, for its resources, as a data file.
struct ModuleFreer {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer>;

// A reference to a COM object (an accessible object a screen reader holds).
template <typename T>
struct Releaser {
  void operator()(T* object) const { object->Release(); }
};
template <typename T>
using UniqueCom = std::unique_ptr<T, Releaser<T>>;

// A text the system allocated with SysAllocString.
struct TextFreer {
  void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using UniqueText = std::unique_ptr<OLECHAR, TextFreer>;

}  // namespace owners
