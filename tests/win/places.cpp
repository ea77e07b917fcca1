/*
 * Asks Windows for folders and path spellings through its ANSI calls, which fill local buffers
 * returned as strings; failures come back as an empty string or the path as given, not as
 * exceptions.
 */
#include "places.h"

#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

namespace places {

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = "";
  if (FAILED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
    ADD_FAILURE() << "no folder " << csidl;
  return path;
}

std::string WindowsFolder() {
  char path[MAX_PATH] = "";
  GetWindowsDirectoryA(path, MAX_PATH);
  return path;
}

std::string PublicFolder() {
  std::string documents = ShellFolder(CSIDL_COMMON_DOCUMENTS);
  // "C:\Users\Public\Documents" gives "C:\Users\Public"; an empty path has no separator, so npos
  // keeps it whole and empty.
  return documents.substr(0, documents.find_last_of('\\'));
}

std::string Trimmed(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

std::string Upper(std::string text) {
  if (!text.empty()) CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

std::string ShortName(const std::string& path) {
  char buffer[MAX_PATH] = "";
  DWORD n = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
  // Zero means failure, and MAX_PATH or more is the size needed with the name not stored, so both
  // fall back to the given path.
  return (n > 0 && n < MAX_PATH) ? std::string(buffer, n) : path;
}

std::string FullPath(const std::string& path) {
  char buffer[4096];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  return (n > 0 && n < sizeof buffer) ? std::string(buffer, n) : std::string();
}

}  // namespace places
