#include "InstallRecord.h"

#include <windows.h>

namespace removal {

InstallRecord::InstallRecord(std::string key) : path_(std::move(key)) {
  registry_.SetRootKey(HKEY_LOCAL_MACHINE);
  opened_ = registry_.OpenSection(path_);
}

}  // namespace removal
