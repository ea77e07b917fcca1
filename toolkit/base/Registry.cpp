#include "toolkit/base/Registry.h"

#include <vector>

#include "toolkit/base/Errors.h"
#include "toolkit/base/Files.h"
#include "toolkit/base/Handles.h"

namespace toolkit {

namespace {

// Opens for full access where allowed, else for reading only.
UniqueKey OpenKey(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) return UniqueKey(key);
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) return UniqueKey(key);
  return UniqueKey();
}

}  // namespace

TRegIniFile::TRegIniFile(const std::string& fileName) : fileName_(fileName) {}

std::string TRegIniFile::PathOf(const std::string& section) const {
  if (fileName_.empty()) return section;
  if (section.empty()) return fileName_;
  return fileName_ + "\\" + section;
}

bool TRegIniFile::OpenSection(const std::string& section) const {
  if (openKey_ && openSection_ == section) return true;
  openKey_ = OpenKey(root_, PathOf(section));
  openSection_ = section;
  return static_cast<bool>(openKey_);
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue, bool* notExact) const {
  if (notExact) *notExact = false;
  std::wstring wide;
  if (!ReadWideString(section, ident, wide)) return defaultValue;
  const std::optional<std::string> text = ExactlyNarrowed(wide);
  if (text) return *text;
  if (notExact) *notExact = true;
  return defaultValue;
}

bool TRegIniFile::ReadWideString(const std::string& section, const std::string& ident, std::wstring& text) const {
  if (!OpenSection(section)) return false;
  const std::wstring name = Widened(ident);
  DWORD type = 0;
  DWORD size = 0;
  LONG status = RegQueryValueExW(openKey_.get(), name.c_str(), nullptr, &type, nullptr, &size);
  // The held key was deleted meanwhile: the section may have been made anew since.
  if (status == ERROR_KEY_DELETED) {
    openKey_.reset();
    if (!OpenSection(section)) return false;
    status = RegQueryValueExW(openKey_.get(), name.c_str(), nullptr, &type, nullptr, &size);
  }
  HKEY key = openKey_.get();
  if (status != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException("Invalid data type for '" + ident + "'");
  // The value may grow between the size query and the read; ask again until it fits.
  std::vector<wchar_t> buffer;
  do {
    buffer.assign(size / sizeof(wchar_t) + 2, L'\0');
    size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  } while (status == ERROR_MORE_DATA);
  if (status != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException("Invalid data type for '" + ident + "'");
  // Stored with or without its terminating NUL: the text ends at the first NUL or at the data's end.
  text.assign(buffer.data(), size / sizeof(wchar_t));
  const std::wstring::size_type nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return true;
}

bool TRegIniFile::DeleteValue(const std::string& section, const std::string& ident) const {
  if (!OpenSection(section)) return false;
  LONG status = RegDeleteValueA(openKey_.get(), ident.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool TRegIniFile::EraseSection(const std::string& section) const {
  if (openSection_ == section) openKey_.reset();
  return RegDeleteTreeA(root_, PathOf(section).c_str()) == ERROR_SUCCESS || !KeyExists(section);
}

bool TRegIniFile::KeyExists(const std::string& section) const {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(root_, PathOf(section).c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) return false;
  const UniqueKey opened(raw);
  return true;
}

}  // namespace toolkit
