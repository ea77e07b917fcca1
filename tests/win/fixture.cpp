/*
 * Gives a test a folder named after it, and clears the record and the log file both before and
 * after, so leftovers of an aborted run don't reach the next test. DefaultOptions builds its paths
 * on root, so it needs SetUp to have run.
 */
#include "fixture.h"

#include <windows.h>

void StagedTest::SetUp() {
  staging::DeleteRecord();
  staging::RemoveLogFile();
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // A slash would split the folder name: "Name/0" becomes "Name-0".
  for (char& c : name)
    if (c == '/') c = '-';  // parameterised tests
  root = staging::FreshFolder(name);
}

void StagedTest::TearDown() {
  // Windows won't remove a process's current directory, so step out of root before deleting the
  // tree.
  SetCurrentDirectoryA("C:\\");
  staging::DeleteRecord();
  staging::RemoveLogFile();
  staging::RemoveTree(root);
}

series::Options StagedTest::DefaultOptions() const {
  series::Options options;
  // The escape ends at 'l', which is no hex digit, leaving one non-ASCII byte in the path.
  options.installRoot = root + "Tav\xE9lin\\";
  options.iniFolder = root + "Windows\\";
  options.startMenuParent = root + "Start Menu\\Programs\\";
  options.desktopFolder = root + "Desktop\\";
  return options;
}

std::vector<std::string> StagedTest::LogFileLines() const { return staging::LogFileLines(); }

std::vector<std::string> TypicalStatuses(const series::Layout& layout) {
  return {"",
          "Deleting ini file...",
          "Deleting start menu folder...",
          "Deleting folder: " + layout.startMenuFolder + "\\...",
          "Deleting shortcut from desktop...",
          "Deleting program files...",
          "Deleting folder: " + layout.videosDir + "...",
          "Deleting folder: " + layout.xtrasDir + "...",
          "Deleting folder: " + layout.appDir + "...",
          "Deleting folder: " + layout.parentDir + "...",
          "Deleting registry entries...",
          "Uninstall Complete..."};
}

bool AllExist(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (!staging::Exists(path)) return false;
  return true;
}

// Not the opposite of AllExist: with one of two paths present both return false, and with an empty
// list both return true.
bool NoneExist(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (staging::Exists(path)) return false;
  return true;
}
