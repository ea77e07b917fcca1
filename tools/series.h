// Stages a sample install of the series the way its installer leaves it: the install record under
// HKEY_LOCAL_MACHINE and the files and folders it names.
#pragma once

#include <string>
#include <vector>

namespace series {

struct Options {
  // Where the program folders go: <installRoot>\Game1\ is the program folder and installRoot the
  // folder above it. Ends with '\'.
  std::string installRoot;
  std::string iniFolder;        // the ini file's folder, ending with '\'
  std::string startMenuParent;  // the Start-menu folder is made inside it
  std::string desktopFolder;    // the desktop shortcut is made inside it
  std::string programFile;      // copied in as UNINST.EXE; empty: a small stand-in file
  int extraFiles = 0;           // further files spread over the program folders
  bool quotedUninstallString = false;
  std::string uninstallArguments;  // appended to "UninstallString" after a blank
  std::vector<std::string> leftOut;  // record values not written
  bool readOnlyShortcut = false;
  bool hiddenFile = false;  // a hidden file in the program folder
};

struct Layout {
  std::string iniFile;
  std::string startMenuFolder;  // as stored in "Shortcuts": no trailing separator
  std::string desktopShortcut;
  std::string appDir, videosDir, xtrasDir, parentDir;
  std::string uninstallString;
  std::vector<std::string> files;    // every file staged
  std::vector<std::string> folders;  // every folder staged, innermost last
};

extern const char kSeriesName[];  // "Tavélin Edu Series" with the byte 0xE9
extern const char kRecordKey[];
extern const char* const kRecordValues[];  // the five value names

Layout Stage(const Options& options);

}  // namespace series
