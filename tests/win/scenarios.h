// Scenarios that the tests of several layers stage alike: the engine's, the window's and the whole
// program's from outside.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "series.h"
#include "staging.h"

namespace scenarios {

// A file in use in the Xtras folder, as a running game holds "CASTFX.X32": open, sharing reading
// only, from the fixture's making until Release or its end. It stays, and with it its folder chain
// (the Xtras folder, the program folder, the folder above); while it stays, so do the record and
// the program file it names, for a second run.
class FileInUseInXtras {
 public:
  explicit FileInUseInXtras(const series::Layout& layout);

  const std::string& File() const { return file_; }
  // The error lines of a removal while it is held, in order, without the closing "end of file".
  const std::vector<std::string>& Lines() const { return lines_; }
  // The same lines as the error list and the log file end: with "end of file".
  std::vector<std::string> LoggedLines() const;
  void Release() { held_.reset(); }

 private:
  std::string file_;
  std::vector<std::string> lines_;
  std::unique_ptr<staging::HeldOpen> held_;
};

}  // namespace scenarios
