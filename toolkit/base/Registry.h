// Registry accessor: string reads with a default, value and key deletion, below one root key.
// The key of the section last read or written stays open until another section is asked for, the
// section is erased or the accessor goes: a run's many reads of one key open it once.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/base/Handles.h"

namespace toolkit {

class TRegIniFile {
 public:
  // The file name names a key below the root; empty means the root itself.
  explicit TRegIniFile(const std::string& fileName);

  void SetRootKey(HKEY root) { root_ = root; }

  // The value `ident` of the key `section` as text in the ANSI code page, read through the wide
  // calls. Returns `defaultValue` when the key or value is missing, and where the code page cannot
  // hold the stored text exactly (then `notExact`, where given, is set: such a text names nothing,
  // never a look-alike); raises ERegistryException for a value that is not a (plain or expandable)
  // string. Expandable strings are returned as stored. Values are read whole, whatever their length.
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue,
                         bool* notExact = nullptr) const;
  // The value as stored, in UTF-16; false when the key or value is missing. Raises as ReadString.
  bool ReadWideString(const std::string& section, const std::string& ident, std::wstring& text) const;

  // Deletes the value `ident` of the key `section`; true when it is gone.
  bool DeleteValue(const std::string& section, const std::string& ident) const;

  // Deletes the key `section` with all its subkeys; true when it is gone.
  bool EraseSection(const std::string& section) const;

  // Whether the key `section` is there now, looked at afresh.
  bool KeyExists(const std::string& section) const;

  // Opens the key `section` (for full access where allowed, else for reading only) and keeps it
  // open; false where it is not there.
  bool OpenSection(const std::string& section) const;

 private:
  std::string PathOf(const std::string& section) const;

  HKEY root_ = HKEY_CURRENT_USER;
  std::string fileName_;
  mutable std::string openSection_;  // the section whose key is held
  mutable UniqueKey openKey_;
};

}  // namespace toolkit
