// The bare file calls the benchmark holds the uninstall against: find, delete, remove directory
// (and clearing read-only where a delete is refused). Shared by baseline.exe and windowed.exe.
#pragma once

#include <windows.h>

#include <string>

namespace baredeletion {

inline void DeleteReadOnlyToo(const std::string& path) {
  if (DeleteFileA(path.c_str())) return;
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
}

inline void EmptyAndRemove(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteReadOnlyToo(folder + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// Each argument: a path ending with '\' is a folder (its files, then itself), any other a file.
inline void DeleteAll(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    if (!path.empty() && path.back() == '\\')
      EmptyAndRemove(path);
    else
      DeleteReadOnlyToo(path);
  }
}

}  // namespace baredeletion
