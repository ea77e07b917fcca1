#include "InstallRecord.h"

#include <windows.h>

#include <vector>

#include "Errors.h"

namespace removal {

namespace {

const HKEY kRoot = HKEY_LOCAL_MACHINE;

toolkit::UniqueKey OpenKey(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(kRoot, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) return toolkit::UniqueKey(key);
  if (RegOpenKeyExA(kRoot, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) return toolkit::UniqueKey(key);
  return toolkit::UniqueKey();
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

void DeleteTree(HKEY parent, const std::string& name) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &raw) == ERROR_SUCCESS) {
    toolkit::UniqueKey key(raw);
    DWORD subkeyCount = 0;
    DWORD longestName = 0;
    if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeyCount, &longestName, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      std::vector<char> subkey(longestName + 1);
      // From the last index down, so that deleting does not shift the ones still to come.
      for (DWORD index = subkeyCount; index-- > 0;) {
        DWORD length = static_cast<DWORD>(subkey.size());
        if (RegEnumKeyExA(key.get(), index, subkey.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
          DeleteTree(key.get(), std::string(subkey.data(), length));
      }
    }
  }
  RegDeleteKeyA(parent, name.c_str());
}

}  // namespace

InstallRecord::InstallRecord(std::string key) : path_(std::move(key)), key_(OpenKey(path_)) {}

std::string InstallRecord::ReadString(const std::string& name, const std::string& missing) const {
  if (!key_) return missing;
  DWORD type = 0;
  DWORD size = 0;
  LONG status = RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return missing;
  if (!IsText(type)) throw toolkit::ERegistryException("Invalid data type for '" + name + "'");
  // The value may grow between the size query and the read; ask again until it fits.
  std::vector<char> buffer;
  do {
    buffer.assign(size + 1, '\0');
    size = static_cast<DWORD>(buffer.size());
    status = RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  } while (status == ERROR_MORE_DATA);
  if (status != ERROR_SUCCESS) return missing;
  if (!IsText(type)) throw toolkit::ERegistryException("Invalid data type for '" + name + "'");
  // Stored with or without its terminating NUL: the text ends at the first NUL or at the data's end.
  std::string text(buffer.data(), size);
  std::string::size_type nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

void InstallRecord::DeleteValue(const std::string& name) const {
  if (key_) RegDeleteValueA(key_.get(), name.c_str());
}

void InstallRecord::Erase() {
  key_.reset();
  DeleteTree(kRoot, path_);
}

bool InstallRecord::KeyExists() const {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(kRoot, path_.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) return false;
  RegCloseKey(raw);
  return true;
}

}  // namespace removal
