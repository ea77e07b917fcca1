// Owning wrappers for the host's handles, so that every key, file, process and search is closed on
// every path. The host has two conventions for "no handle": CreateFile and FindFirstFile answer
// INVALID_HANDLE_VALUE, everything else (processes, threads, events, duplicated and native handles)
// answers null. Each convention has its own type, so that no check can test for the wrong one.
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
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
// A process, thread, event or other handle for which null means none.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// A handle from CreateFile, for which INVALID_HANDLE_VALUE means none. It is kept as null when there
// is none, so that it reads as open exactly when it is.
class UniqueFile {
 public:
  UniqueFile() = default;
  explicit UniqueFile(HANDLE file) { reset(file); }
  void reset(HANDLE file = nullptr) { handle_.reset(file == INVALID_HANDLE_VALUE ? nullptr : file); }
  HANDLE get() const { return handle_.get(); }
  explicit operator bool() const { return static_cast<bool>(handle_); }

 private:
  UniqueHandle handle_;
};
inline bool IsValid(const UniqueFile& file) { return static_cast<bool>(file); }

struct FindCloser {
  void operator()(HANDLE search) const {
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
};
using UniqueFind = std::unique_ptr<void, FindCloser>;

}  // namespace toolkit
