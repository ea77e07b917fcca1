// A program that imports shell32 as most programs do, so that it is loaded while the process starts,
// before the program's first line: started beside the planting tests' DLLs, it shows that they load
// from a program's own folder. It asks the shell for the Windows folder and prints it.
#include <windows.h>

#include <shlobj.h>

#include <cstdio>

int main() {
  wchar_t path[MAX_PATH] = L"";
  const HRESULT result = SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, path);
  std::printf("%ls\n", path);
  return SUCCEEDED(result) ? 0 : 1;
}
