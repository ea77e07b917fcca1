/*
 * Reads the file renames and deletions that Windows has queued for its next start, and restores
 * that registry value after a change. Operations splits the value into pairs of source and target.
 * A Snapshot keeps the raw bytes and type from its construction and writes them back when
 * destroyed, so it must be made before the value is changed.
 */
#include "pending.h"

#include <windows.h>

#include "ansitext.h"
#include "toolkit/base/Handles.h"

namespace pending {

namespace {

const char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kValueW[] = L"PendingFileRenameOperations";

using ansitext::Narrow;

// The value's raw bytes, read with the wide call: the system stores it as UTF-16.
bool ReadValue(std::string& bytes, DWORD& type) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
  const toolkit::UniqueKey key(opened);
  DWORD size = 0;
  // Without a buffer the call returns only the size; the second call fetches the data.
  LONG result = RegQueryValueExW(key.get(), kValueW, nullptr, &type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    bytes.assign(size, '\0');
    result = RegQueryValueExW(key.get(), kValueW, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]), &size);
    bytes.resize(size);
  }
  return result == ERROR_SUCCESS;
}

}  // namespace

std::vector<Operation> Operations() {
  std::string bytes;
  DWORD type = 0;
  std::vector<Operation> operations;
  if (!ReadValue(bytes, type) || type != REG_MULTI_SZ) return operations;
  std::wstring all(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  std::vector<std::string> strings;
  // Strings one after the other, each ended by a NUL; a target may be empty, so an empty string
  // ends the list only where no source follows.
  std::wstring::size_type start = 0;
  while (start < all.size()) {
    std::wstring::size_type end = all.find(L'\0', start);
    if (end == std::wstring::npos) end = all.size();
    strings.push_back(Narrow(all.substr(start, end - start)));
    start = end + 1;
  }
  // Steps by pairs: a source followed by two empty strings gives one operation with an empty
  // target, which stands for a deletion.
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    if (strings[i].empty()) break;
    operations.push_back({strings[i], strings[i + 1]});
  }
  return operations;
}

std::string StoredForm(const std::string& path) {
  char full[MAX_PATH * 2];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return "\\??\\" + (length > 0 && length < sizeof full ? std::string(full, length) : path);
}

Snapshot::Snapshot() {
  DWORD type = 0;
  existed_ = ReadValue(bytes_, type);
  type_ = type;
}

Snapshot::~Snapshot() {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS) return;
  const toolkit::UniqueKey key(opened);
  // A value that was absent at the start is deleted again, not left empty.
  if (existed_)
    RegSetValueExW(key.get(), kValueW, 0, type_, reinterpret_cast<const BYTE*>(bytes_.data()),
                   static_cast<DWORD>(bytes_.size()));
  else
    RegDeleteValueW(key.get(), kValueW);
}

}  // namespace pending
