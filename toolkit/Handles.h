// Owning wrappers for the host's handles, so that every key, file and search is closed on every path.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace toolkit {

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct FindCloser {
  void operator()(HANDLE search) const {
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
};
using UniqueFind = std::unique_ptr<void, FindCloser>;

inline bool IsValid(const UniqueHandle& handle) { return handle && handle.get() != INVALID_HANDLE_VALUE; }

}  // namespace toolkit
