#include "removal/InstallRecord.h"

#include <windows.h>

namespace removal {

InstallRecord::InstallRecord(std::string key) : path_(std::move(key)) {
  registry_.SetRootKey(HKEY_LOCAL_MACHINE);
  opened_ = registry_.OpenSection(path_);
}

void InstallRecord::KeepValues() {
  kept_ = false;
  values_.clear();
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) return;
  const toolkit::UniqueKey key(raw);
  for (DWORD index = 0;;) {
    DWORD nameLength = 0, dataLength = 0;
    if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nameLength,
                         &dataLength, nullptr, nullptr) != ERROR_SUCCESS)
      return;
    std::vector<char> name(nameLength + 1);
    Value value;
    value.data.resize(dataLength);
    DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = dataLength;
    const LONG result = RegEnumValueA(key.get(), index, name.data(), &nameSize, nullptr, &value.type,
                                      value.data.empty() ? nullptr : value.data.data(), &dataSize);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_MORE_DATA) continue;  // a value grew meanwhile: asked again with room for it
    if (result != ERROR_SUCCESS) return;
    value.name.assign(name.data(), nameSize);
    value.data.resize(dataSize);
    values_.push_back(std::move(value));
    ++index;
  }
  kept_ = true;
}

bool InstallRecord::WriteBack() const {
  if (!kept_) return false;
  HKEY raw = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &raw, nullptr) != ERROR_SUCCESS)
    return false;
  const toolkit::UniqueKey key(raw);
  bool written = true;
  for (const Value& value : values_)
    written = RegSetValueExA(key.get(), value.name.c_str(), 0, value.type, value.data.data(),
                             static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS &&
              written;
  return written;
}

}  // namespace removal
