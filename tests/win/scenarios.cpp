/*
 * Builds the expected error lines from the layout's paths, the file first and then its folders
 * from the inside out, and afterwards opens that file; LoggedLines copies them and appends the
 * closing line.
 */
#include "scenarios.h"

#include "reports.h"

namespace scenarios {

FileInUseInXtras::FileInUseInXtras(const series::Layout& layout)
    : file_(layout.xtrasDir + "CASTFX.X32"),
      lines_({reports::Sharing("file", file_), reports::Sharing("directory", layout.xtrasDir),
              reports::Sharing("directory", layout.appDir), reports::Sharing("directory", layout.parentDir)}),
      held_(std::make_unique<staging::HeldOpen>(file_)) {}

std::vector<std::string> FileInUseInXtras::LoggedLines() const {
  std::vector<std::string> lines = lines_;
  lines.push_back(reports::kEndOfLog);
  return lines;
}

}  // namespace scenarios
