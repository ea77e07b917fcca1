/*
 * Builds a sample install on disk and in the registry, reports what is left of it, and takes it
 * down again. Plan turns the options into paths; Stage starts from that layout, makes the folders
 * and files, and appends each one it makes to the layout's lists, which Describe later checks
 * against the disk. Unstage works from the paths alone, so a layout fresh from Plan serves as well
 * as one from Stage. Staging stops with an exception at a folder or file it cannot create, while
 * Unstage ignores failures and carries on.
 */
#include "series.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "toolkit/base/Handles.h"

namespace series {

// The escape ends at the l, which is no hex digit, so the name holds the single byte 0xE9 that the
// ANSI functions here are given.
const char kSeriesName[] = "Tav\xE9lin Edu Series";
const char kRecordKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tav\xE9lin Edu Series";
const char kLogFile[] = "C:\\_pr_errLog.txt";
// Describe walks this list; the names must match those Stage passes to WriteValue, or a written
// value would go unreported.
const char* const kRecordValues[] = {"IniFile", "Shortcuts", "DesktopShortcuts", "UninstallString", "DisplayName"};

namespace {

// The uninstaller is a 32-bit program: on 64-bit Windows it reads the 32-bit view of the registry
// (Wow6432Node), so the record is written, read and deleted there, whatever this tool is built as.
const REGSAM kProgramsView = KEY_WOW64_32KEY;

void MakeFolder(const std::string& path, Layout& layout) {
  std::string trimmed = path;
  while (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.pop_back();
  if (GetFileAttributesA(trimmed.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  std::string::size_type cut = trimmed.find_last_of('\\');
  if (cut != std::string::npos && cut > 2) MakeFolder(trimmed.substr(0, cut), layout);
  if (!CreateDirectoryA(trimmed.c_str(), nullptr)) throw std::runtime_error("cannot create folder " + trimmed);
  layout.folders.push_back(trimmed);
}

void MakeFile(const std::string& path, const std::string& content, DWORD attributes, Layout& layout) {
  // CREATE_ALWAYS is refused on an existing read-only or hidden file, so a second staging over the
  // first has to clear the attributes before it opens the file. For a new file this call just
  // fails.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  {
    const toolkit::UniqueFile file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot create file " + path);
    DWORD written = 0;
    WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  }
  if (attributes) SetFileAttributesA(path.c_str(), attributes);
  layout.files.push_back(path);
}

bool LeftOut(const Options& options, const std::string& value) {
  return std::find(options.leftOut.begin(), options.leftOut.end(), value) != options.leftOut.end();
}

void WriteValue(HKEY key, const Options& options, const std::string& name, const std::string& value) {
  if (LeftOut(options, name)) return;
  RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

}  // namespace

Layout Plan(const Options& options) {
  Layout layout;
  layout.parentDir = options.installRoot;
  layout.appDir = options.installRoot + "Game1\\";
  layout.videosDir = layout.appDir + "Videos\\";
  layout.xtrasDir = layout.appDir + "Xtras\\";
  layout.iniFile = options.iniFolder + "tavelin.ini";
  layout.startMenuFolder = options.startMenuParent + kSeriesName;
  layout.desktopShortcut = options.desktopFolder + "Tav\xE9lin Edu Series.lnk";
  std::string programPath = layout.appDir + "UNINST.EXE";
  layout.uninstallString = options.quotedUninstallString ? "\"" + programPath + "\"" : programPath;
  if (!options.uninstallArguments.empty()) layout.uninstallString += " " + options.uninstallArguments;
  return layout;
}

Layout Stage(const Options& options) {
  Layout layout = Plan(options);

  MakeFolder(options.iniFolder, layout);
  MakeFile(layout.iniFile, "[Series]\r\nGames=1\r\n", FILE_ATTRIBUTE_READONLY, layout);

  MakeFolder(layout.startMenuFolder, layout);
  for (const char* name : {"Game 1.lnk", "Game 1 Help.lnk", "Uninstall.lnk"})
    MakeFile(layout.startMenuFolder + "\\" + name, "shortcut", 0, layout);

  MakeFolder(options.desktopFolder, layout);
  MakeFile(layout.desktopShortcut, "shortcut", options.readOnlyShortcut ? FILE_ATTRIBUTE_READONLY : 0, layout);

  MakeFolder(layout.videosDir, layout);
  MakeFolder(layout.xtrasDir, layout);
  if (!options.programFile.empty()) {
    layout.files.push_back(layout.appDir + "UNINST.EXE");
    if (!CopyFileA(options.programFile.c_str(), (layout.appDir + "UNINST.EXE").c_str(), FALSE))
      throw std::runtime_error("cannot copy " + options.programFile);
  } else {
    MakeFile(layout.appDir + "UNINST.EXE", "stand-in for the uninstaller", 0, layout);
  }
  MakeFile(layout.appDir + "GAME1.EXE", "game", 0, layout);
  MakeFile(layout.appDir + "game1.dir", "movie", FILE_ATTRIBUTE_READONLY, layout);
  MakeFile(layout.videosDir + "intro.avi", "video", 0, layout);
  MakeFile(layout.xtrasDir + "CASTFX.X32", "xtra", 0, layout);
  MakeFile(layout.xtrasDir + "SWASTTNG.X32", "xtra", 0, layout);
  if (options.hiddenFile) MakeFile(layout.appDir + "hidden.dat", "hidden", FILE_ATTRIBUTE_HIDDEN, layout);
  const std::string spread[] = {layout.appDir, layout.videosDir, layout.xtrasDir};
  // The files go round the three folders in turn: with 5, file0 and file3 land in the program
  // folder, file1 and file4 in Videos, file2 in Xtras.
  for (int i = 0; i < options.extraFiles; ++i)
    MakeFile(spread[i % 3] + "file" + std::to_string(i) + ".dat", "x", 0, layout);

  // The record comes last, so a staging that fails on a file or folder has written none of its
  // values.
  HKEY created = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, nullptr, 0, KEY_ALL_ACCESS | kProgramsView, nullptr, &created,
                      nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create the install record");
  const toolkit::UniqueKey key(created);
  WriteValue(key.get(), options, "IniFile", layout.iniFile);
  WriteValue(key.get(), options, "Shortcuts", layout.startMenuFolder);
  WriteValue(key.get(), options, "DesktopShortcuts", layout.desktopShortcut);
  WriteValue(key.get(), options, "UninstallString", layout.uninstallString);
  WriteValue(key.get(), options, "DisplayName", kSeriesName);
  return layout;
}

Options InstalledOptions(const std::string& installRoot) {
  Options options;
  options.installRoot = installRoot;
  char path[MAX_PATH];
  GetWindowsDirectoryA(path, MAX_PATH);
  // These system calls give folders without a final separator, which Plan relies on, so one is
  // added to each.
  options.iniFolder = std::string(path) + "\\";
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, path)))
    throw std::runtime_error("no Programs folder");
  options.startMenuParent = std::string(path) + "\\";
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, 0, path)))
    throw std::runtime_error("no Desktop folder");
  options.desktopFolder = std::string(path) + "\\";
  return options;
}

std::vector<std::string> PlaceUnrelatedFiles(const std::string& folder) {
  // A layout of its own keeps these files out of the staged one, so neither Unstage nor Describe
  // knows of them.
  Layout unrelated;
  MakeFolder(folder + "My Letters", unrelated);
  MakeFile(folder + "My Letters\\letter to grandma.txt", "Dear grandma", 0, unrelated);
  MakeFile(folder + "homework.doc", "homework", 0, unrelated);
  MakeFile(folder + "photo.jpg", "photo", FILE_ATTRIBUTE_READONLY, unrelated);
  std::vector<std::string> paths = unrelated.files;
  paths.push_back(folder + "My Letters");
  return paths;
}

void Unstage(const Layout& layout) {
  // Results are not checked: parts that are already gone, say after an uninstall run, are no
  // error.
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, kProgramsView, 0);
  RemoveTree(layout.iniFile);
  RemoveTree(layout.desktopShortcut);
  RemoveTree(layout.startMenuFolder);
  RemoveTree(layout.appDir);
  std::string parent = layout.parentDir.substr(0, layout.parentDir.size() - 1);
  if (parent.size() > 2) RemoveDirectoryA(parent.c_str());  // only where empty; never a drive root
}

std::vector<std::string> CopyFoldersIn(const std::string& base) {
  std::vector<std::string> folders;
  WIN32_FIND_DATAA found;
  const toolkit::UniqueFind search(FindFirstFileA((base + "\\tmp-*").c_str(), &found));
  if (!search) return folders;
  do {
    const std::string name = found.cFileName;
    // Four characters of prefix and 16 digits make 20; just lowercase digits count, so
    // tmp-0123456789ABCDEF is passed over.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() == 20 &&
        name.find_first_not_of("0123456789abcdef", 4) == std::string::npos)
      folders.push_back(base + "\\" + name);
  } while (FindNextFileA(search.get(), &found));
  return folders;
}

std::string WindowsTemp() {
  char windows[MAX_PATH] = "";
  // In a terminal-server session GetWindowsDirectoryA, used for the ini file, may name a user's
  // own folder; this call names the shared one.
  GetSystemWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\Temp";
}

// Works depth first, since Windows removes only empty folders. Results for the children are
// dropped: one that stays makes the final RemoveDirectoryA fail, so the caller still gets false.
bool RemoveTree(const std::string& path) {
  std::string target = path;
  while (target.size() > 3 && target.back() == '\\') target.pop_back();
  DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // A link goes as itself; what it points to is never entered.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryA(target.c_str()) || DeleteFileA(target.c_str());
  // A read-only attribute would make the deletion fail, for files and folders alike.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileA(target.c_str()) != 0;
  WIN32_FIND_DATAA found;
  {
    const toolkit::UniqueFind search(FindFirstFileA((target + "\\*").c_str(), &found));
    if (search) {
      do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") RemoveTree(target + "\\" + name);
      } while (FindNextFileA(search.get(), &found));
    }
  }  // the search is closed before its folder goes
  return RemoveDirectoryA(target.c_str()) != 0;
}

std::string Describe(const Layout& layout) {
  std::ostringstream out;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_READ | kProgramsView, &opened) == ERROR_SUCCESS) {
    const toolkit::UniqueKey key(opened);
    out << "install record HKLM\\" << kRecordKey << "\n";
    for (const char* name : kRecordValues) {
      char value[4096];
      // One byte is held back for the null written below, since a registry string may be stored
      // without one.
      DWORD size = sizeof value - 1;
      DWORD type = 0;
      if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS) {
        value[size] = '\0';
        out << "  " << name << " = " << value << "\n";
      } else {
        out << "  " << name << " (missing)\n";
      }
    }
  } else {
    out << "install record: none\n";
  }
  // The lists are filled by Stage; for a layout straight from Plan this reads 0 of 0.
  int present = 0;
  for (const std::string& file : layout.files)
    if (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) ++present;
  out << "files: " << present << " of " << layout.files.size() << " staged files present\n";
  for (const std::string& folder : layout.folders)
    out << "  " << (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES ? "present " : "gone    ") << folder
        << "\n";
  return out.str();
}

}  // namespace series
