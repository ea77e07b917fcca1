#include "toolkit/base/Files.h"

#include <windows.h>

#include "toolkit/base/Errors.h"

namespace toolkit {

bool FolderExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ChDir(const std::string& folder) {
  if (!SetCurrentDirectoryA(folder.c_str())) {
    DWORD code = GetLastError();
    throw EInOutError("Cannot change the current directory to " + folder, code);
  }
}

std::wstring Widened(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string Narrowed(const std::wstring& text) {
  if (text.empty()) return std::string();
  const DWORD flags = WC_NO_BEST_FIT_CHARS;
  int length = WideCharToMultiByte(CP_ACP, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, text.data(), static_cast<int>(text.size()), &narrow[0], length, "?", nullptr);
  return narrow;
}

}  // namespace toolkit
