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
  std::string uninstallArguments;    // appended to "UninstallString" after a blank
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
extern const char kLogFile[];              // the program's log file, "C:\_pr_errLog.txt"
extern const char* const kRecordValues[];  // the five value names

// The paths a staging with these options uses, without making anything.
Layout Plan(const Options& options);
Layout Stage(const Options& options);

// Options for an install where the series' installer puts it: the ini file in the Windows folder,
// the Start-menu folder among all users' programs, the shortcut on all users' desktop, and the
// program folders below installRoot.
Options InstalledOptions(const std::string& installRoot);

// User files that belong to nobody, placed in `folder`; returns their paths.
std::vector<std::string> PlaceUnrelatedFiles(const std::string& folder);

// Removes a staged series wherever it is still there: the record, the ini file, the shortcut, the
// Start-menu folder and the program folder with everything below it, and the folder above the
// program folder where that is then empty.
void Unstage(const Layout& layout);

// The uninstaller's copy folders ("tmp-" and 16 hex digits) directly beneath `base`, as full paths
// in the order of the listing.
std::vector<std::string> CopyFoldersIn(const std::string& base);

// The Windows folder's Temp, as the system names the Windows folder: where the uninstaller makes its
// copy's fresh folder, wherever the ini file is.
std::string WindowsTemp();

// Deletes a file or a whole tree, whatever the attributes; true when it is gone.
bool RemoveTree(const std::string& path);

// What is there now: the record's values and which staged files and folders remain.
std::string Describe(const Layout& layout);

}  // namespace series
