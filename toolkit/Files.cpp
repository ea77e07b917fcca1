#include "Files.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "Errors.h"
#include "Handles.h"

namespace toolkit {

namespace {

bool WriteAll(HANDLE file, const std::string& bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1u << 20));
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

// Calls a Win32 function of the "buffer, size -> length" kind until its answer fits.
template <typename Query>
std::string GrowingQuery(Query query) {
  std::vector<char> buffer(MAX_PATH);
  while (true) {
    DWORD length = query(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(std::max<size_t>(length + 1, buffer.size() * 2));
  }
}

}  // namespace

bool FolderExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // The failure value has every bit set, so the directory bit alone would also pass for a missing
  // path.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ChDir(const std::string& folder) {
  if (!SetCurrentDirectoryA(folder.c_str())) {
    // Read before the message is built, as later calls may overwrite the thread's last error.
    DWORD code = GetLastError();
    throw EInOutError("Cannot change the current directory to " + folder, code);
  }
}

std::string CurrentDirectory() {
  return GrowingQuery([](char* buffer, DWORD size) { return GetCurrentDirectoryA(size, buffer); });
}

bool ForceDirectories(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (path.empty() || FolderExists(path)) return !path.empty();
  std::string::size_type cut = path.find_last_of("\\:");
  if (cut != std::string::npos && cut > 0) {
    std::string parent = path.substr(0, cut + 1);
    if (parent.back() != ':') ForceDirectories(parent);
  }
  return CreateDirectoryA(path.c_str(), nullptr) || FolderExists(path);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return IsValid(file) && WriteAll(file.get(), bytes);
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
  UniqueHandle file(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return IsValid(file) && WriteAll(file.get(), bytes);
}

bool ReadAll(HANDLE file, std::string& bytes) {
  bytes.clear();
  char chunk[65536];
  DWORD got = 0;
  while (true) {
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) return false;
    if (got == 0) return true;
    bytes.append(chunk, got);
  }
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return IsValid(file) && ReadAll(file.get(), bytes);
}

std::string ModuleFileName() {
  // A name that does not fit comes back cut to the buffer's size, which asks for a larger buffer.
  return GrowingQuery([](char* buffer, DWORD size) { return GetModuleFileNameA(nullptr, buffer, size); });
}

std::string FullPathName(const std::string& path) {
  if (path.empty()) return std::string();
  std::string full =
      GrowingQuery([&](char* buffer, DWORD size) { return GetFullPathNameA(path.c_str(), size, buffer, nullptr); });
  // Only 8.3 short names (which hold a '~') differ from their long form; the long-name lookup walks
  // every component of the path, so it is left out where it cannot change anything.
  if (full.empty() || full.find('~') == std::string::npos) return full;
  std::string longName =
      GrowingQuery([&](char* buffer, DWORD size) { return GetLongPathNameA(full.c_str(), buffer, size); });
  return longName.empty() ? full : longName;
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace toolkit
