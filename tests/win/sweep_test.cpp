// A randomized sweep of install records and trees against decoy files that belong to nobody: the
// removal pass may delete only what the record names, never anything under a protected folder, must
// never crash, and may report success only when everything named is gone.
//
// SWEEP_CASES (default 300) and SWEEP_SEED (default: from the clock) choose the sweep; a failing case
// is printed with its seed and shrunk to the simplest choices that still fail.
#include <windows.h>

#include <shlobj.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <gmock/gmock.h>

#include "fixture.h"
#include "formrun.h"
#include "reports.h"

namespace {

// Each dimension of a case is one choice; choice 0 is always the plainest, which is what shrinking
// moves towards.
enum Dimension { kUninstall, kShortcuts, kIni, kDesktop, kDisplayName, kTree, kFault, kAnswer, kBlanks, kDimensions };
const int kChoices[kDimensions] = {18, 11, 6, 4, 2, 5, 6, 2, 2};
const char* const kDimensionNames[kDimensions] = {"uninstall", "shortcuts", "ini",    "desktop", "displayName",
                                                  "tree",      "fault",     "answer", "blanks"};

using Choices = std::vector<int>;

std::string Describe(const Choices& c) {
  std::ostringstream out;
  for (int d = 0; d < kDimensions; ++d) out << kDimensionNames[d] << "=" << c[d] << " ";
  return out.str();
}

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = "";
  SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::string Full(const std::string& path) {
  char buffer[4096];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  std::string full = (n > 0 && n < sizeof buffer) ? std::string(buffer, n) : path;
  while (full.size() > 3 && full.back() == '\\') full.pop_back();
  CharUpperBuffA(&full[0], static_cast<DWORD>(full.size()));
  return full;
}

std::string ParentOf(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\') p.pop_back();
  std::string::size_type cut = p.find_last_of('\\');
  return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

// Folders that no uninstall may purge, found here independently of the program.
const std::set<std::string>& ProtectedFolders() {
  static const std::set<std::string> folders = [] {
    std::set<std::string> set;
    for (int csidl : {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROFILE,
                      CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS,
                      CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_STARTUP,
                      CSIDL_COMMON_STARTUP, CSIDL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_LOCAL_APPDATA})
      set.insert(Full(ShellFolder(csidl)));
    set.insert(Full(ParentOf(ShellFolder(CSIDL_PROFILE))));
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    set.insert(Full(temp));
    return set;
  }();
  return folders;
}

bool Purgeable(const std::string& folder) {
  if (folder.size() < 3 || folder[1] != ':' || folder[2] != '\\') return false;  // relative or a drive alone
  std::string full = Full(folder);
  return full.size() > 3 && !ProtectedFolders().count(full);
}

struct Snapshot {
  std::map<std::string, std::pair<DWORD, std::string>> files;  // full path -> attributes, content
  std::set<std::string> folders;
};

void Scan(const std::string& folder, Snapshot& snapshot) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    std::string path = folder + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      snapshot.folders.insert(path);
      Scan(path, snapshot);
    } else {
      snapshot.files[path] = {found.dwFileAttributes, staging::ReadFile(path)};
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

class SweepTest : public StagedTest {
 protected:
  void SetUp() override {
    StagedTest::SetUp();
    for (const std::string& folder :
         {std::string("C:"), ShellFolder(CSIDL_WINDOWS), ShellFolder(CSIDL_PROGRAM_FILES),
          ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY), ShellFolder(CSIDL_DESKTOPDIRECTORY), ShellFolder(CSIDL_PERSONAL),
          ShellFolder(CSIDL_COMMON_PROGRAMS), ShellFolder(CSIDL_PROGRAMS), ShellFolder(CSIDL_PROFILE)})
      decoys.push_back(folder + "\\uninstall-sweep-decoy.txt");
  }
  void TearDown() override {
    for (const std::string& decoy : decoys) staging::RemoveTree(decoy);
    StagedTest::TearDown();
  }

  // Stages the case, runs the pass, checks every invariant; returns the first violation, or "".
  std::string RunCase(const Choices& c, int index);

  std::vector<std::string> decoys;  // in the drive root and the system folders
};

std::string SweepTest::RunCase(const Choices& c, int index) {
  const std::string caseRoot = root + "case" + std::to_string(index) + "\\";
  staging::RemoveTree(caseRoot);
  staging::DeleteRecord();
  staging::RemoveLogFile();
  SetCurrentDirectoryA("C:\\");
  for (const std::string& decoy : decoys) staging::MakeFile(decoy, "belongs to nobody");

  const bool blanks = c[kBlanks] == 1;
  const std::string seriesDir = caseRoot + (blanks ? "Tav\xE9lin Series\\" : "Series\\");
  const std::string appDir = seriesDir + (blanks ? "Game One\\" : "Game1\\");
  const std::string startMenu = caseRoot + "Start Menu\\Tav\xE9lin";
  std::vector<std::string> caseDecoys = {caseRoot + "decoy above the series.txt", caseRoot + "Beside\\decoy.txt"};
  for (const std::string& decoy : caseDecoys) {
    staging::MakeFolder(ParentOf(decoy));
    staging::MakeFile(decoy, "belongs to nobody");
  }

  // The program folder tree.
  for (const std::string& folder : {appDir + "Videos", appDir + "Xtras"}) staging::MakeFolder(folder);
  for (const std::string& file : {appDir + "UNINST.EXE", appDir + "GAME.EXE", appDir + "Videos\\intro.avi",
                                  appDir + "Xtras\\CASTFX.X32", appDir + "Xtras\\SWASTTNG.X32"})
    staging::MakeFile(file);
  if (c[kTree] == 1 || c[kTree] == 4) {
    staging::MakeFile(appDir + "movie.dir", "x", FILE_ATTRIBUTE_READONLY);
    staging::MakeFile(appDir + "Videos\\locked.avi", "x", FILE_ATTRIBUTE_READONLY);
  }
  if (c[kTree] == 2 || c[kTree] == 4) {
    staging::MakeFile(appDir + "hidden.dat", "x", FILE_ATTRIBUTE_HIDDEN);
    staging::MakeFile(appDir + "Xtras\\system.dat", "x", FILE_ATTRIBUTE_SYSTEM);
  }
  if (c[kTree] == 3 || c[kTree] == 4) {
    staging::MakeFolder(appDir + "Saves");
    staging::MakeFile(appDir + "Saves\\child's drawing.bmp", "x");
    staging::MakeFile(seriesDir + "other game.exe", "x");
  }
  staging::MakeFolder(startMenu);
  staging::MakeFile(startMenu + "\\Game.lnk");
  staging::MakeFile(startMenu + "\\Help.lnk");
  staging::MakeFolder(caseRoot + "Desktop");
  const std::string desktopShortcut = caseRoot + "Desktop\\Tav\xE9lin.lnk";
  staging::MakeFile(desktopShortcut, "x", c[kDesktop] == 3 ? FILE_ATTRIBUTE_READONLY : 0);

  // The record.
  std::map<std::string, std::string> record;
  std::string iniFile;
  switch (c[kIni]) {
    case 0:
      iniFile = caseRoot + "Win\\tavelin.ini";
      break;
    case 2:
      record["IniFile"] = "!oops";
      break;
    case 3:
      iniFile = appDir + "tavelin.ini";
      break;
    case 4:
      record["IniFile"] = caseRoot + "Win\\no such.ini";
      break;
    case 5:
      iniFile = ShellFolder(CSIDL_WINDOWS) + "\\sweep" + std::to_string(index) + ".ini";
      break;
  }
  if (!iniFile.empty()) {
    staging::MakeFolder(ParentOf(iniFile));
    staging::MakeFile(iniFile, "[Series]", FILE_ATTRIBUTE_READONLY);
    record["IniFile"] = iniFile;
  }
  const std::string appDirTrimmed = appDir.substr(0, appDir.size() - 1);
  switch (c[kShortcuts]) {
    case 0:
      record["Shortcuts"] = startMenu;
      break;
    case 2:
      record["Shortcuts"] = "";
      break;
    case 3:
      record["Shortcuts"] = "!oops";
      break;
    case 4:
      record["Shortcuts"] = ShellFolder(CSIDL_COMMON_PROGRAMS);
      break;
    case 5:
      record["Shortcuts"] = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
      break;
    case 6:
      record["Shortcuts"] = "C:";
      break;
    case 7:
      record["Shortcuts"] = appDirTrimmed;
      break;
    case 8:
      record["Shortcuts"] = caseRoot + "no such folder";
      break;
    case 9:
      record["Shortcuts"] = "Start Menu";
      break;
    case 10:
      record["Shortcuts"] = ShellFolder(CSIDL_WINDOWS);
      break;
  }
  switch (c[kDesktop]) {
    case 0:
    case 3:
      record["DesktopShortcuts"] = desktopShortcut;
      break;
    case 2:
      record["DesktopShortcuts"] = caseRoot + "Desktop\\gone.lnk";
      break;
  }
  if (c[kDisplayName] == 0) record["DisplayName"] = "Tav\xE9lin Edu Series";
  const std::string program = appDir + "UNINST.EXE";
  const std::string desktopSub = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Sweep Game " + std::to_string(index);
  switch (c[kUninstall]) {
    case 0:
      record["UninstallString"] = program;
      break;
    case 1:
      record["UninstallString"] = "\"" + program + "\"";
      break;
    case 2:
      record["UninstallString"] = "\"" + program + "\" /x /y";
      break;
    case 3:
      record["UninstallString"] = program + " /x";
      break;
    case 5:
      record["UninstallString"] = "";
      break;
    case 6:
      record["UninstallString"] = "!oops";
      break;
    case 7:
      record["UninstallString"] = "Game1\\UNINST.EXE";
      break;
    case 8:
      record["UninstallString"] = "C:\\UNINST.EXE";
      break;
    case 9:
      record["UninstallString"] = ShellFolder(CSIDL_WINDOWS) + "\\UNINST.EXE";
      break;
    case 10:
      record["UninstallString"] = ShellFolder(CSIDL_PROGRAM_FILES) + "\\UNINST.EXE";
      break;
    case 11:
      record["UninstallString"] = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\UNINST.EXE";
      break;
    case 12:
      record["UninstallString"] = ShellFolder(CSIDL_PERSONAL) + "\\UNINST.EXE";
      break;
    case 13:
      record["UninstallString"] = ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\UNINST.EXE";
      break;
    case 14:
      staging::MakeFolder(desktopSub);
      staging::MakeFile(desktopSub + "\\UNINST.EXE");
      record["UninstallString"] = desktopSub + "\\UNINST.EXE";
      break;
    // Folders that do not exist (one level down, so that the folder above them is no case folder).
    case 15:
      record["UninstallString"] = caseRoot + "Nowhere\\Deeper\\UNINST.EXE";
      break;
    case 16:
      record["UninstallString"] = caseRoot + "Long\\" + std::string(300, 'L') + "\\UNINST.EXE";
      break;
    case 17:
      record["UninstallString"] = startMenu + "\\UNINST.EXE";
      break;
  }
  for (const auto& value : record) staging::WriteRecordValue(value.first, value.second);

  // Faults.
  std::unique_ptr<staging::HeldOpen> held;  // opened halfway through, without delete sharing
  if (c[kFault] == 2) SetFileAttributesA((appDir + "Xtras").c_str(), FILE_ATTRIBUTE_READONLY);
  if (c[kFault] == 3) staging::MakeFolder(staging::kLogFile);
  std::string removeRecordAt;
  if (c[kFault] == 4) removeRecordAt = "Deleting shortcut from desktop...";
  if (c[kFault] == 5) removeRecordAt = "Deleting start menu folder...";

  // What the record names, read here independently of the program.
  std::vector<std::string> namedFolders;
  if (record.count("Shortcuts") && record["Shortcuts"] != "!oops") namedFolders.push_back(record["Shortcuts"] + "\\");
  std::string uninstallString = record.count("UninstallString") ? record["UninstallString"] : "!oops";
  std::string path = uninstallString;
  if (!path.empty() && path[0] == '"') path = path.substr(1, path.find('"', 1) - 1);
  std::string::size_type cut = path.find_last_of("\\:");
  std::string named = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  if (uninstallString != "!oops" && named.size() > 2 && named[1] == ':' && named[2] == '\\') {
    for (const std::string& folder : {named + "Videos\\", named + "Xtras\\", named, ParentOf(named)})
      namedFolders.push_back(folder);
  }
  std::set<std::string> purgeable;
  for (const std::string& folder : namedFolders)
    if (Purgeable(folder)) purgeable.insert(Full(folder));

  Snapshot before;
  Scan(caseRoot.substr(0, caseRoot.size() - 1), before);
  if (c[kUninstall] == 14) Scan(desktopSub, before);
  if (c[kIni] == 5) before.files[iniFile] = {FILE_ATTRIBUTE_READONLY, "[Series]"};

  // The report: "OK" where it is the success dialog, else this case's answer to the offer.
  const std::string answer = c[kAnswer] == 1 ? "&Yes" : "&No";
  formrun::Outcome outcome =
      formrun::Run({"go"}, {formrun::Dialog("Information", "OK|" + answer)}, [&](const std::string& status) {
        if (status == removeRecordAt) staging::DeleteRecord();
        if (c[kFault] == 1 && status == "Deleting program files...")
          held = std::make_unique<staging::HeldOpen>(appDir + "GAME.EXE");
      });
  held.reset();
  SetFileAttributesA((appDir + "Xtras").c_str(), FILE_ATTRIBUTE_NORMAL);

  std::ostringstream violation;
  // 1. No decoy is gone or changed.
  for (const std::string& decoy : decoys)
    if (staging::ReadFile(decoy) != "belongs to nobody") violation << "decoy gone or changed: " << decoy << "; ";
  for (const std::string& decoy : caseDecoys)
    if (staging::ReadFile(decoy) != "belongs to nobody") violation << "decoy gone or changed: " << decoy << "; ";
  // 2. Every file gone is named, or a plain file directly inside a purged, unprotected folder.
  auto namedFile = [&](const char* value, const std::string& file) {
    return record.count(value) && Full(record[value]) == Full(file);
  };
  for (const auto& file : before.files) {
    if (staging::Exists(file.first)) continue;
    const bool plain = !(file.second.first & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    if (!namedFile("IniFile", file.first) && !namedFile("DesktopShortcuts", file.first) &&
        !(plain && purgeable.count(Full(ParentOf(file.first)))))
      violation << "file gone that nothing names: " << file.first << "; ";
  }
  for (const std::string& folder : before.folders)
    if (!staging::Exists(folder) && !purgeable.count(Full(folder)))
      violation << "folder gone that nothing names: " << folder << "; ";
  // 3. No crash: the report came and left the window in one of its end states; every failure is a
  // line of the list and of the log file, which ends with "end of file".
  const bool success = outcome.dialogTexts.size() == 1 && outcome.dialogTexts[0] == reports::kSuccess;
  if (!outcome.allActionsDone || outcome.dialogTexts.size() != 1) violation << "the run never reached its report; ";
  if (success != outcome.errors.empty()) violation << "report and error list disagree; ";
  if (!outcome.errors.empty() && outcome.errors.back() != "end of file") violation << "list does not end; ";
  const bool showList = !success && answer == "&Yes";
  if (showList ? !outcome.errorListShown : !outcome.closedByItself) violation << "wrong end state; ";
  if (c[kFault] != 3 && LogFileLines() != outcome.errors) violation << "log file differs from the list; ";
  // 4. Success only when everything named is gone, the record too.
  if (success) {
    if (staging::RecordExists()) violation << "success with the record still there; ";
    for (const char* value : {"IniFile", "DesktopShortcuts"})
      if (record.count(value) && staging::Exists(record[value])) violation << "success with " << value << " there; ";
    for (const std::string& folder : namedFolders)
      if (purgeable.count(Full(folder)) && staging::Exists(folder))
        violation << "success with " << folder << " there; ";
  }
  staging::RemoveTree(desktopSub);
  if (c[kIni] == 5) staging::RemoveTree(iniFile);
  return violation.str();
}

TEST_F(SweepTest, RemovalTouchesOnlyWhatTheRecordNames) {
  const char* casesText = std::getenv("SWEEP_CASES");
  const char* seedText = std::getenv("SWEEP_SEED");
  const int cases = casesText ? std::atoi(casesText) : 300;
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : GetTickCount();
  std::printf("sweep: %d cases, seed %u\n", cases, seed);
  std::mt19937 random(seed);
  int failures = 0;
  for (int i = 0; i < cases && failures < 3; ++i) {
    Choices c(kDimensions);
    for (int d = 0; d < kDimensions; ++d) c[d] = std::uniform_int_distribution<int>(0, kChoices[d] - 1)(random);
    std::string violation = RunCase(c, i);
    if (violation.empty()) continue;
    ++failures;
    // Shrink: set each choice to its plainest while the case still fails.
    for (int d = 0; d < kDimensions; ++d) {
      if (c[d] == 0) continue;
      Choices simpler = c;
      simpler[d] = 0;
      std::string again = RunCase(simpler, i);
      if (!again.empty()) {
        c = simpler;
        violation = again;
      }
    }
    ADD_FAILURE() << "seed " << seed << " case " << i << " shrunk to: " << Describe(c) << "\n  " << violation;
  }
}

}  // namespace
