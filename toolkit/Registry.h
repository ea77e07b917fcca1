// Registry accessor: string reads with a default, value and key deletion, below one root key.
// Each call opens the key it needs and closes it before returning.
#pragma once

#include <windows.h>

#include <string>

namespace toolkit {

class TRegIniFile {
 public:
  // The file name names a key below the root; empty means the root itself.
  explicit TRegIniFile(const std::string& fileName);

  void SetRootKey(HKEY root) { root_ = root; }

  // The value `ident` of the key `section` as text. Returns `defaultValue` when the key or value is
  // missing; raises ERegistryException for a value that is not a (plain or expandable) string.
  // Expandable strings are returned as stored. Values are read whole, whatever their length.
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;

  // Deletes the value `ident` of the key `section`; true when it is gone.
  bool DeleteValue(const std::string& section, const std::string& ident) const;

  // Deletes the key `section` with all its subkeys; true when it is gone.
  bool EraseSection(const std::string& section) const;

  bool KeyExists(const std::string& section) const;

 private:
  std::string PathOf(const std::string& section) const;

  HKEY root_ = HKEY_CURRENT_USER;
  std::string fileName_;
};

}  // namespace toolkit
