// Access rules of the program's own: who may change the copy's folder and the log files the program
// writes. Nothing inherited from the folder above counts.
#pragma once

#include <windows.h>

#include <vector>

namespace ownership {

// Who may change the copy's folder: full control for SYSTEM and Administrators, read and execute
// for Users, passed on to what the folder holds, and nothing inherited from the folder above. For a
// file of the program's own (the log file): the same, but read only for Users, and nothing to pass on.
class PrivateSecurity {
 public:
  enum class Of { Folder, File };
  explicit PrivateSecurity(Of of = Of::Folder);
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;
  PSECURITY_DESCRIPTOR Descriptor() { return valid_ ? &descriptor_ : nullptr; }

 private:
  BYTE system_[SECURITY_MAX_SID_SIZE] = {};
  BYTE administrators_[SECURITY_MAX_SID_SIZE] = {};
  BYTE users_[SECURITY_MAX_SID_SIZE] = {};
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_ = {};
  bool valid_ = false;
};

}  // namespace ownership
