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

int CompareIgnoringCase(const std::wstring& a, const std::wstring& b) {
  // CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN are 1, 2 and 3.
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) -
         CSTR_EQUAL;
}

std::optional<std::string> ExactlyNarrowed(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int wideLength = static_cast<int>(text.size());
  // UTF-8 as the ANSI code page takes no default-character query; the read-back check covers it.
  BOOL usedDefault = FALSE;
  BOOL* const askDefault = GetACP() == CP_UTF8 ? nullptr : &usedDefault;
  const int length =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), wideLength, nullptr, 0, nullptr, askDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string narrow(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), wideLength, &narrow[0], length, nullptr,
                          askDefault) != length ||
      usedDefault)
    return std::nullopt;
  const int readBack = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), length, nullptr, 0);
  std::wstring again(static_cast<size_t>(readBack > 0 ? readBack : 0), L'\0');
  if (readBack <= 0 ||
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), length, &again[0], readBack) != readBack ||
      again != text)
    return std::nullopt;
  return narrow;
}

}  // namespace toolkit
