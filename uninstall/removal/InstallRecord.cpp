#include "removal/InstallRecord.h"

#include <windows.h>

#include "toolkit/base/Files.h"

namespace removal {

namespace {

// A multi-string of value names ("IniFile", "Shortcuts", "DesktopShortcuts"): what a run that kept
// the record had removed, so that the next run reports nothing for it.
const char kRemovedValue[] = "RemovedByUninstall";

}  // namespace

InstallRecord::InstallRecord(std::string key) : path_(std::move(key)) {
  registry_.SetRootKey(HKEY_LOCAL_MACHINE);
  opened_ = registry_.OpenSection(path_);
}

std::optional<std::string> InstallRecord::Read(const std::string& name, bool* notExact) const {
  // The accessor gives the default for a missing value; a stored text equal to it reads as missing
  // just the same.
  const char kReadsAsMissing[] = "!oops";
  std::string text = registry_.ReadString(path_, name, kReadsAsMissing, notExact);
  if (text == kReadsAsMissing) return std::nullopt;
  return text;
}

namespace {

// What of the key's security descriptor is kept and set again: the owner where the process may
// give it, the group, and the access rules (the audit rules take a privilege the run does not use).
const SECURITY_INFORMATION kKeptSecurity =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

std::vector<BYTE> SecurityOf(HKEY key) {
  DWORD size = 0;
  if (RegGetKeySecurity(key, kKeptSecurity, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::vector<BYTE> descriptor(size);
  if (RegGetKeySecurity(key, kKeptSecurity, descriptor.data(), &size) != ERROR_SUCCESS) return {};
  return descriptor;
}

}  // namespace

// Read through the wide calls: names and texts outside the code page come back as they were, not
// as their look-alikes or "?".
void InstallRecord::KeepValues() {
  kept_ = false;
  values_.clear();
  security_.clear();
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, toolkit::Widened(path_).c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) return;
  const toolkit::UniqueKey key(raw);
  for (DWORD index = 0;;) {
    DWORD nameLength = 0, dataLength = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nameLength,
                         &dataLength, nullptr, nullptr) != ERROR_SUCCESS)
      return;
    std::vector<wchar_t> name(nameLength + 1);
    Value value;
    value.data.resize(dataLength);
    DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = dataLength;
    const LONG result = RegEnumValueW(key.get(), index, name.data(), &nameSize, nullptr, &value.type,
                                      value.data.empty() ? nullptr : value.data.data(), &dataSize);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_MORE_DATA) continue;  // a value grew meanwhile: asked again with room for it
    if (result != ERROR_SUCCESS) return;
    value.name.assign(name.data(), nameSize);
    value.data.resize(dataSize);
    values_.push_back(std::move(value));
    ++index;
  }
  security_ = SecurityOf(key.get());
  kept_ = true;
}

bool InstallRecord::WriteBack() const {
  if (!kept_) return false;
  HKEY raw = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, toolkit::Widened(path_).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE | WRITE_DAC | WRITE_OWNER, nullptr, &raw, &disposition) != ERROR_SUCCESS &&
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, toolkit::Widened(path_).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &raw, &disposition) != ERROR_SUCCESS)
    return false;
  const toolkit::UniqueKey key(raw);
  // A key made anew inherits the rules of the key above; it gets its own back. The owner is given
  // where the process may; the rules alone where it may not.
  if (disposition == REG_CREATED_NEW_KEY && !security_.empty()) {
    auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<BYTE*>(security_.data()));
    if (RegSetKeySecurity(key.get(), kKeptSecurity, descriptor) != ERROR_SUCCESS)
      RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor);
  }
  bool written = true;
  for (const Value& value : values_)
    written = RegSetValueExW(key.get(), value.name.c_str(), 0, value.type, value.data.data(),
                             static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS &&
              written;
  return written;
}

std::vector<std::string> InstallRecord::ReadRemoved() const {
  std::vector<std::string> names;
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) return names;
  const toolkit::UniqueKey key(raw);
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key.get(), kRemovedValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_MULTI_SZ || size == 0 || size > 4096)
    return names;
  std::vector<char> data(size + 2, '\0');
  if (RegQueryValueExA(key.get(), kRemovedValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
          ERROR_SUCCESS ||
      type != REG_MULTI_SZ)
    return names;
  for (const char* at = data.data(); at < data.data() + size && *at; at += std::string(at).size() + 1)
    names.emplace_back(at);
  return names;
}

bool InstallRecord::WriteRemoved(const std::vector<std::string>& names) const {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_SET_VALUE, &raw) != ERROR_SUCCESS) return false;
  const toolkit::UniqueKey key(raw);
  if (names.empty()) {
    const LONG status = RegDeleteValueA(key.get(), kRemovedValue);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  std::string data;
  for (const std::string& name : names) data += name + '\0';
  data += '\0';
  return RegSetValueExA(key.get(), kRemovedValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

}  // namespace removal
