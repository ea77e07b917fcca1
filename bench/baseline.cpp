// baseline.exe: deletes what the uninstall deletes, with nothing but the bare file calls: find, delete,
// remove directory (and clearing read-only where a delete is refused). The yardstick for bench.exe.
//
//   baseline.exe FILE|FOLDER\ ...   a path ending with '\' is a folder: its files, then itself
#include <windows.h>

#include <string>

namespace {

void DeleteReadOnlyToo(const std::string& path) {
  if (DeleteFileA(path.c_str())) return;
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
}

void EmptyAndRemove(const std::string& folder) {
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

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string path = argv[i];
    if (!path.empty() && path.back() == '\\')
      EmptyAndRemove(path);
    else
      DeleteReadOnlyToo(path);
  }
  return 0;
}
