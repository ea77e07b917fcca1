// The file operations Windows carries out at the next restart (the Session Manager's
// "PendingFileRenameOperations"): read them, and put them back as they were.
#pragma once

#include <string>
#include <vector>

namespace pending {

// Pairs of source and target as stored ("\??\C:\path"), in order; an empty target is a deletion.
struct Operation {
  std::string source;
  std::string target;
};
std::vector<Operation> Operations();

// The NT form in which a deletion of `path` is stored: "\??\" and the full path.
std::string StoredForm(const std::string& path);

// Keeps the pending operations as they are now and writes them back when it goes, so that whatever
// a run scheduled meanwhile is taken back.
class Snapshot {
 public:
  Snapshot();
  ~Snapshot();
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

 private:
  bool existed_ = false;
  unsigned long type_ = 0;
  std::string bytes_;
};

}  // namespace pending
