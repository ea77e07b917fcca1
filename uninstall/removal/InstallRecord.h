// The series' install record below HKEY_LOCAL_MACHINE, opened once for a run.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/Registry.h"

namespace removal {

// The record's key below HKEY_LOCAL_MACHINE, through the toolkit's registry accessor: opened at the
// run's common start (for full access where allowed, else for reading only) and held until the end
// of the phase: its values are read through it and deleted through it, and then the key itself goes.
class InstallRecord {
 public:
  explicit InstallRecord(std::string key);

  const std::string& Key() const { return path_; }
  // Whether the key was there to be opened.
  bool Opened() const { return opened_; }
  // The value as text; none where the key or the value is absent, or where it holds "!oops", the
  // text the series' tools leave for a value they do not know. Raises toolkit::ERegistryException
  // ("Invalid data type for '...'") for a value that is no (plain or expandable) string. Values are
  // read whole, whatever their length; expandable ones as stored. A text the code page cannot hold
  // exactly is none too, with `notExact` set.
  std::optional<std::string> Read(const std::string& name, bool* notExact = nullptr) const;
  // Deletes a value; the result is not examined.
  void DeleteValue(const std::string& name) const { registry_.DeleteValue(path_, name); }
  // Deletes the key with its subkeys (closing the held key first).
  void Erase() { registry_.EraseSection(path_); }
  // Whether the key is there now, looked at afresh.
  bool KeyExists() const { return registry_.KeyExists(path_); }
  // Keeps every value of the key as it is now (name and bytes in UTF-16, whatever the code page
  // holds, and type) and the key's owner and access rules, for WriteBack.
  void KeepValues();
  // Makes the key again where it is gone, gives it the kept owner and access rules where the
  // process may, and writes the kept values into it, as they were; false where the key cannot be
  // made or a value not written. Nothing is written where none were kept.
  bool WriteBack() const;
  // The names of the record's values whose files or folders a run that kept the record had already
  // removed, as that run wrote them into a value of the program's own; none where it is absent.
  std::vector<std::string> ReadRemoved() const;
  // Writes that value (deletes it where `names` is empty); false where it cannot be written.
  bool WriteRemoved(const std::vector<std::string>& names) const;

 private:
  std::string path_;
  toolkit::TRegIniFile registry_{""};
  bool opened_;
  struct Value {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  bool kept_ = false;
  std::vector<Value> values_;
  std::vector<BYTE> security_;  // self-relative security descriptor; empty where it could not be read
};

}  // namespace removal
