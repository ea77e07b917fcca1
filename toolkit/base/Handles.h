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

// A handle for which INVALID_HANDLE_VALUE means none (CreateFile's, FindFirstFile's). It is kept as
// null when there is none, so that it reads as open exactly when it is.
template <typename Closer>
class UniqueUnlessInvalid {
 public:
  UniqueUnlessInvalid() = default;
  explicit UniqueUnlessInvalid(HANDLE handle) { reset(handle); }
  void reset(HANDLE handle = nullptr) { handle_.reset(handle == INVALID_HANDLE_VALUE ? nullptr : handle); }
  HANDLE get() const { return handle_.get(); }
  explicit operator bool() const { return static_cast<bool>(handle_); }

 private:
  std::unique_ptr<void, Closer> handle_;
};

struct FindCloser {
  void operator()(HANDLE search) const { FindClose(search); }
};
// A file from CreateFile; a search from FindFirstFile.
using UniqueFile = UniqueUnlessInvalid<HandleCloser>;
using UniqueFind = UniqueUnlessInvalid<FindCloser>;
inline bool IsValid(const UniqueFile& file) { return static_cast<bool>(file); }

// Memory the system allocated for the caller with LocalAlloc (a security descriptor, a SID's text):
// UniqueLocal<void> for a descriptor, UniqueLocal<char> for a text.
struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <typename T>
using UniqueLocal = std::unique_ptr<T, LocalFreer>;

// A SID from AllocateAndInitializeSid.
struct SidFreer {
  void operator()(PSID sid) const { FreeSid(sid); }
};
using UniqueSid = std::unique_ptr<void, SidFreer>;

}  // namespace toolkit
