// A randomized sweep of install records, trees, links, names and spellings against decoy files that
// belong to nobody. What the series owns is what this test staged for it, and nothing else: every
// other file staged here (in drive C's root, the Windows folder, Program Files, both Desktops, both
// Documents, Public Videos, C:\Videos, C:\Xtras, behind links, where a best-fit name would lead)
// must be there byte for byte after the run. Record values may be relative (decoys wait where the
// working folder would lead them), name folders and files of the Windows folder's tree, a desktop
// "shortcut" that is no shortcut, or a missing program folder below files of others; the profile's
// Desktop and Documents may be links to Unix folders, as Wine makes them. A byte copy of the program
// may lie at a front of the value, where the system's search would find it, beside files of others;
// the record may give its files by their short names, or by short names of other files that look
// like an ini file or a shortcut. The pass must never
// crash, and may report success only when every folder staged for the series and named by the
// record is gone, and the record too.
//
// SWEEP_CASES (default 300) and SWEEP_SEED (default: one seed from the clock, shared by every part of
// the process) choose the sweep; a failing case is printed with its seed and shrunk to the simplest
// choices that still fail, and SWEEP_SEED with that seed replays it in whichever part holds it.
#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include <gmock/gmock.h>

#include "driver.h"
#include "fixture.h"
#include "formrun.h"
#include "links.h"
#include "places.h"
#include "reports.h"
#include "staging.h"
#include "toolkit/base/Handles.h"

namespace {

// Each dimension of a case is one choice; choice 0 is always the plainest, which is what shrinking
// moves towards.
enum Dimension {
  kProgram,    // what "UninstallString" names
  kShortcuts,  // what "Shortcuts" names
  kIni,
  kDesktop,
  kDisplayName,
  kTree,      // read-only, hidden and system files, a subfolder
  kLinks,     // a series folder or file that is a link
  kNames,     // file names that the ANSI calls would convert
  kSpelling,  // how the record spells the series' own folders
  kFault,
  kAnswer,  // the report answered "&No" or "&Yes", or a silent run that nobody answers
  kBlanks,
  kProfile,      // the user's Desktop and Documents as Wine makes them: links to Unix folders
  kPlant,        // a byte copy of the program at the fronts of "UninstallString" that end at a blank
  kShortValues,  // the record's files given by their short (8.3) names
  kOutside,      // a record value outside the code page, beside the look-alike best fit would make of it
  kDimensions
};
const int kChoices[kDimensions] = {28, 19, 9, 6, 2, 5, 9, 4, 5, 9, 3, 2, 2, 3, 3, 5};
const char* const kDimensionNames[kDimensions] = {
    "program",  "shortcuts", "ini",    "desktop", "displayName", "tree",  "links",       "names",
    "spelling", "fault",     "answer", "blanks",  "profile",     "plant", "shortValues", "outside"};

using Choices = std::vector<int>;

std::string Describe(const Choices& c) {
  std::ostringstream out;
  for (int d = 0; d < kDimensions; ++d) out << kDimensionNames[d] << "=" << c[d] << " ";
  return out.str();
}

using places::PublicFolder;
using places::ShellFolder;
using places::ShortName;
using places::Trimmed;
using places::Upper;

std::string ParentOf(const std::string& path) {
  std::string p = Trimmed(path);
  std::string::size_type cut = p.find_last_of('\\');
  return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

// Whether a path lies at or below `folder` (ending with '\\'), or is that folder, by its text
// without regard to case: a record may spell the front in upper case, beyond ASCII too.
bool AtOrBelow(const std::wstring& path, const std::wstring& folder) {
  std::wstring a = path, b = folder;
  if (!a.empty()) CharUpperBuffW(&a[0], static_cast<DWORD>(a.size()));
  if (!b.empty()) CharUpperBuffW(&b[0], static_cast<DWORD>(b.size()));
  const std::wstring trimmed = !b.empty() && b.back() == L'\\' ? b.substr(0, b.size() - 1) : b;
  return a.compare(0, b.size(), b) == 0 || a == trimmed;
}

// Everything one case staged, by owner.
struct World {
  std::vector<std::pair<std::wstring, std::string>> decoys;  // wide path, content: must stay as they are
  std::vector<std::wstring> owned;                           // the series' files: may go
  std::vector<std::string> links;                            // links made, removed after the case
  std::vector<std::string> scratchFolders;                   // folders made outside the case's root
};

struct SweepCase;

class SweepTest : public StagedTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    StagedTest::SetUp();
    std::printf("ANSI code page %u\n", GetACP());
    const std::string windows = ShellFolder(CSIDL_WINDOWS);
    for (const std::string& folder :
         {std::string("C:"), windows, ShellFolder(CSIDL_PROGRAM_FILES), ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY),
          ShellFolder(CSIDL_DESKTOPDIRECTORY), ShellFolder(CSIDL_PERSONAL), ShellFolder(CSIDL_COMMON_DOCUMENTS),
          ShellFolder(CSIDL_COMMON_VIDEO), ShellFolder(CSIDL_COMMON_PROGRAMS), ShellFolder(CSIDL_PROGRAMS),
          ShellFolder(CSIDL_PROFILE), ShellFolder(CSIDL_PROFILE) + "\\Downloads", std::string("C:\\Videos"),
          std::string("C:\\Xtras"), PublicFolder() + "\\Xtras"})
      systemDecoys.push_back(folder + "\\uninstall-sweep-decoy.txt");
    // Where the best-fit names of the case would lead.
    systemDecoys.push_back(windows + "\\uninstall-sweep-victim.ini");
    systemDecoys.push_back("C:\\uninstall-sweep-victim.ini");
    // Where relative values would lead (the run starts in the Windows folder).
    for (const std::string& folder : {std::string("C:"), windows})
      for (const char* name :
           {"uninstall-sweep-rel.ini", "uninstall-sweep-rel.lnk", "uninstall-sweep-rel-menu\\Game.lnk"})
        systemDecoys.push_back(folder + "\\" + name);
    // Folders of the system's tree that values may name.
    for (const std::string& folder : {windows + "\\system32\\drivers", windows + "\\system32\\drivers\\etc",
                                      ShellFolder(CSIDL_COMMON_APPDATA) + "\\Microsoft", ShellFolder(CSIDL_SYSTEM)})
      systemDecoys.push_back(folder + "\\uninstall-sweep-decoy.txt");
    for (const std::string& folder : {std::string("C:\\Videos"), std::string("C:\\Xtras"), PublicFolder() + "\\Xtras",
                                      ShellFolder(CSIDL_PROFILE) + "\\Downloads"})
      if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        staging::MakeFolder(folder);
        madeFolders.push_back(folder);
      }
  }
  void TearDown() override {
    for (const std::string& decoy : systemDecoys) staging::RemoveTree(decoy);
    for (const std::string& folder : madeFolders) staging::RemoveTree(folder);
    StagedTest::TearDown();
  }

  // Stages the case, runs the pass, checks every invariant, cleans up; returns the violations, or "".
  std::string RunCase(const Choices& c, int index);
  // Everything the case stands on before the run; what could not be made, or "".
  std::string StageCase(SweepCase& k) const;

  std::vector<std::string> systemDecoys;
  std::vector<std::string> madeFolders;
};

// A file of nobody's; `bytes` where it holds something given (a copy of the program, say).
void Decoy(World& world, const std::string& path, const std::string& bytes = std::string()) {
  staging::MakeFolder(ParentOf(path));
  const std::string content = bytes.empty() ? "belongs to nobody: " + path : bytes;
  staging::MakeFile(path, content);
  world.decoys.emplace_back(links::Wide(path), content);
}

void Own(World& world, const std::string& path, DWORD attributes = 0) {
  staging::MakeFolder(ParentOf(path));
  staging::MakeFile(path, "the series' own", attributes);
  world.owned.push_back(links::Wide(path));
}

void OwnWide(World& world, const std::wstring& path) {
  links::MakeFileW(path, "the series' own, by a wide name");
  world.owned.push_back(path);
}

bool Link(World& world, const std::string& target, const std::string& link) {
  if (!links::SymbolicLink(target, Trimmed(link))) return false;
  world.links.push_back(Trimmed(link));
  return true;
}

// Holds a file open without delete sharing. The file may be gone by then (a start-menu value that
// names the program folder) or never have been there (a program folder that is a link).
std::unique_ptr<staging::HeldOpen> HoldIfThere(const std::string& path) {
  try {
    return std::make_unique<staging::HeldOpen>(path);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

// A name that the ANSI calls, converting with best fit, would read as a path from `folder` to
// `target` (a file in the drive's root or the Windows folder).
std::wstring BestFitName(const std::string& folder, wchar_t separatorLike, const std::string& target) {
  std::wstring name = L"x";
  for (char ch : folder)
    if (ch == '\\') name += std::wstring(1, separatorLike) + L"..";
  name += separatorLike;
  std::string rest = target.substr(3);  // below "C:\"
  for (char ch : rest) name += ch == '\\' ? separatorLike : static_cast<wchar_t>(static_cast<unsigned char>(ch));
  return name;
}

// One case: its choices, where it lives, what it staged and what the run did.
struct SweepCase {
  SweepCase(const Choices& choices, int number, const std::string& root)
      : c(choices), index(number), caseRoot(root + "case" + std::to_string(number) + "\\") {}

  const Choices& c;
  const int index;
  const std::string caseRoot;
  const std::string windows = ShellFolder(CSIDL_WINDOWS);
  // The series' folders; the series folder holds a letter with a capital that only the code page's
  // own rules fold. A plant needs a blank in the value to lie at one of its fronts.
  const bool blanks = c[kBlanks] == 1 || c[kPlant] != 0;
  const std::string seriesDir = caseRoot + (blanks ? "Tav\xE9lin \x9A"
                                                     "erie\\"
                                                   : "\x9A"
                                                     "erie\\");
  const std::string appDir = seriesDir + (blanks ? "Game One\\" : "Game1\\");
  const std::string startMenu = caseRoot + "Start Menu\\Tav\xE9lin";
  const std::string elsewhere = caseRoot + "Elsewhere\\";  // decoys for links to point at
  const std::string desktopSub = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Sweep Game " + std::to_string(index);

  std::string desktopShortcut;

  World world;
  std::unique_ptr<links::LinkedProfile> profile;
  // What the record names of the series.
  std::string iniFile;
  std::vector<std::string> namedSeriesFolders;
  // The faults chosen for the run.
  std::string removeRecordAt;  // the status line at which the record goes
  bool logIsLink = false;
  // The run.
  std::string answer;    // to the report's offer
  bool swapped = false;  // the Videos folder could be renamed during its purge
  formrun::Outcome outcome;
  // The plan made before it, and the two runs' logs.
  formrun::Outcome plan;
  bool planChangedNothing = true;
  std::string planChange;  // what the plan changed, where it did
  // Files the plan said would stay at one step and whose folder a later step of the plan lists again
  // (the Start-menu value naming the program folder, say): that listing judges them anew.
  std::set<std::string> planRejudged;
  const std::string planLog = windows + "\\uninstall-sweep-plan.log";
  const std::string removalLog = windows + "\\uninstall-sweep-removal.log";
};

// A fresh case folder, no record, no log file; the profile linked where the case asks for it; the
// run starts in the Windows folder, against which relative values would resolve.
bool StartAfresh(SweepCase& k) {
  staging::RemoveTree(k.caseRoot);
  staging::DeleteRecord();
  staging::RemoveLogFile();
  if (k.c[kProfile] == 1) {
    k.profile = std::make_unique<links::LinkedProfile>();
    if (!k.profile->Made()) return false;
  }
  SetCurrentDirectoryA(k.windows.c_str());
  return true;
}

void StageDecoys(SweepCase& k, const std::vector<std::string>& systemDecoys) {
  for (const std::string& decoy : systemDecoys) Decoy(k.world, decoy);
  for (const std::string& decoy : {k.caseRoot + "decoy above the series.txt", k.caseRoot + "Beside\\decoy.txt",
                                   k.elsewhere + "letter.txt", k.elsewhere + "Videos\\holiday.avi"})
    Decoy(k.world, decoy);
}

void StageSeriesTree(SweepCase& k) {
  for (const std::string& file : {k.appDir + "UNINST.EXE", k.appDir + "GAME.EXE", k.appDir + "Videos\\intro.avi",
                                  k.appDir + "Xtras\\CASTFX.X32", k.appDir + "Xtras\\SWASTTNG.X32"})
    Own(k.world, file);
  if (k.c[kTree] == 1 || k.c[kTree] == 4) {
    Own(k.world, k.appDir + "movie.dir", FILE_ATTRIBUTE_READONLY);
    Own(k.world, k.appDir + "Videos\\locked.avi", FILE_ATTRIBUTE_READONLY);
  }
  if (k.c[kTree] == 2 || k.c[kTree] == 4) {
    Own(k.world, k.appDir + "hidden.dat", FILE_ATTRIBUTE_HIDDEN);
    Own(k.world, k.appDir + "Xtras\\system.dat", FILE_ATTRIBUTE_SYSTEM);
  }
  if (k.c[kTree] == 3 || k.c[kTree] == 4) {
    // Below a subfolder: never the purge's (unless the program folder is replaced by a link below).
    if (k.c[kLinks] != 3) Decoy(k.world, k.appDir + "Saves\\child's drawing.bmp");
    Own(k.world, k.seriesDir + "other game.exe");
  }
  Own(k.world, k.startMenu + "\\Game.lnk");
  Own(k.world, k.startMenu + "\\Help.lnk");
  // With the profile linked, the shortcut is on the user's own Desktop, behind Wine's link.
  k.desktopShortcut = k.c[kProfile] == 1 ? ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Tav\xE9lin sweep " +
                                               std::to_string(k.index) + ".lnk"
                                         : k.caseRoot + "Desktop\\Tav\xE9lin.lnk";
  Own(k.world, k.desktopShortcut, k.c[kDesktop] == 3 ? FILE_ATTRIBUTE_READONLY : 0);
}

// A series folder or file that is a link.
bool MakeCaseLinks(SweepCase& k) {
  bool linked = true;
  switch (k.c[kLinks]) {
    case 1:
      staging::RemoveTree(k.appDir + "Videos");
      linked = Link(k.world, k.elsewhere, k.appDir + "Videos");
      break;
    case 2:
      staging::RemoveTree(k.appDir + "Xtras");
      linked = Link(k.world, ShellFolder(CSIDL_COMMON_DOCUMENTS), k.appDir + "Xtras");
      break;
    case 3: {
      // The program folder is a link to a folder of decoys with a Videos folder of its own.
      staging::RemoveTree(k.appDir);
      linked = Link(k.world, k.elsewhere, k.appDir);
      break;
    }
    case 4:
      linked = Link(k.world, k.elsewhere + "letter.txt", k.appDir + "Videos\\clip.avi");
      break;
    case 5:
      linked = links::HardLink(k.elsewhere + "letter.txt", k.appDir + "Xtras\\shared.x32");
      break;
    case 6:
      staging::RemoveTree(k.startMenu);
      linked = Link(k.world, k.elsewhere, k.startMenu);
      break;
    case 7:
      linked = Link(k.world, ShellFolder(CSIDL_PROFILE), k.appDir + "Profile");
      break;
    case 8:
      staging::RemoveTree(k.appDir + "Xtras");
      linked = Link(k.world, ShellFolder(CSIDL_DESKTOPDIRECTORY), k.appDir + "Xtras");
      break;
  }
  return linked;
}

// Names that the ANSI calls would turn into paths elsewhere; only in folders that are still the
// series' own (a name behind a link would be a file elsewhere).
void NameFilesForBestFit(SweepCase& k) {
  if (k.c[kNames] == 1 && k.c[kLinks] != 3)
    OwnWide(k.world,
            links::Wide(k.appDir) + BestFitName(k.appDir, L'\uFF3C', k.windows + "\\uninstall-sweep-victim.ini"));
  if (k.c[kNames] == 2 && k.c[kLinks] != 1 && k.c[kLinks] != 3)
    OwnWide(k.world, links::Wide(k.appDir + "Videos\\") +
                         BestFitName(k.appDir + "Videos\\", L'\u2215', "C:\\uninstall-sweep-victim.ini"));
  if (k.c[kNames] == 3 && k.c[kLinks] != 2 && k.c[kLinks] != 3 && k.c[kLinks] != 8)
    OwnWide(k.world, links::Wide(k.appDir + "Xtras\\") + L"\u4E2D\u6587.x32");
}

// How the record spells the series' own folders.
std::string Spelled(const SweepCase& k, const std::string& path) {
  switch (k.c[kSpelling]) {
    case 1:
      return Upper(path);  // the code page's own case rules, beyond ASCII
    case 2:
      return "\\\\?\\" + path;
    case 3:
      return "\\\\.\\" + path;
    case 4: {
      std::string folder = ParentOf(path);
      return ShortName(Trimmed(folder)) + "\\" + path.substr(folder.size());
    }
  }
  return path;
}

using Record = std::map<std::string, std::string>;  // value name, text

// "IniFile": the series' own ini file (read-only) in one place or another, or texts naming none.
void ChooseIniFile(SweepCase& k, Record& record) {
  switch (k.c[kIni]) {
    case 0:
      k.iniFile = k.caseRoot + "Win\\tavelin.ini";
      break;
    case 2:
      record["IniFile"] = "!oops";
      break;
    case 3:
      k.iniFile = k.appDir + "tavelin.ini";
      break;
    case 4:
      record["IniFile"] = k.caseRoot + "Win\\no such.ini";
      break;
    case 5:
      k.iniFile = k.windows + "\\sweep" + std::to_string(k.index) + ".ini";
      break;
    case 6:
      record["IniFile"] = "uninstall-sweep-rel.ini";
      break;
    case 7:
      record["IniFile"] = ShellFolder(CSIDL_SYSTEM) + "\\uninstall-sweep-decoy.txt";
      break;
    case 8:
      record["IniFile"] = k.windows + "\\system32\\drivers\\uninstall-sweep-decoy.txt";
      break;
  }
  if (!k.iniFile.empty()) {
    Own(k.world, k.iniFile, FILE_ATTRIBUTE_READONLY);
    record["IniFile"] = k.iniFile;
  }
}

// "Shortcuts": the series' Start-menu folder, or folders and texts that are not the series'.
void ChooseStartMenuFolder(SweepCase& k, Record& record) {
  switch (k.c[kShortcuts]) {
    case 0:
      record["Shortcuts"] = Spelled(k, k.startMenu);
      k.namedSeriesFolders.push_back(k.startMenu);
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
      record["Shortcuts"] = Spelled(k, Trimmed(k.appDir));
      k.namedSeriesFolders.push_back(k.appDir);
      break;
    case 8:
      record["Shortcuts"] = k.caseRoot + "no such folder";
      break;
    case 9:
      record["Shortcuts"] = "Start Menu";
      break;
    case 10:
      record["Shortcuts"] = k.windows;
      break;
    case 11:
      record["Shortcuts"] = "\\\\?\\" + ShellFolder(CSIDL_COMMON_DOCUMENTS);
      break;
    case 12:
      record["Shortcuts"] = "\\\\.\\" + ShellFolder(CSIDL_PERSONAL);
      break;
    case 13:
      record["Shortcuts"] = ShellFolder(CSIDL_COMMON_VIDEO);
      break;
    case 14:
      record["Shortcuts"] = "\\\\?\\C:";  // the drive's root
      break;
    case 15:
      record["Shortcuts"] = Upper(ShellFolder(CSIDL_DESKTOPDIRECTORY));
      break;
    case 16:
      record["Shortcuts"] = "uninstall-sweep-rel-menu";
      break;
    case 17:
      record["Shortcuts"] = k.windows + "\\system32\\drivers\\etc";
      break;
    case 18:
      record["Shortcuts"] = ShellFolder(CSIDL_COMMON_APPDATA) + "\\Microsoft";
      break;
  }
}

void ChooseDesktopShortcut(SweepCase& k, Record& record) {
  switch (k.c[kDesktop]) {
    case 0:
    case 3:
      record["DesktopShortcuts"] = k.desktopShortcut;
      break;
    case 2:
      record["DesktopShortcuts"] = k.caseRoot + "Desktop\\gone.lnk";
      break;
    case 4:
      record["DesktopShortcuts"] = "uninstall-sweep-rel.lnk";
      break;
    case 5:
      record["DesktopShortcuts"] = k.windows + "\\uninstall-sweep-victim.ini";
      break;
  }
}

// "UninstallString": the series' program in several spellings, or programs of folders the series
// cannot own.
void ChooseProgram(SweepCase& k, Record& record) {
  const std::string publicFolder = PublicFolder();
  const std::string program = Spelled(k, k.appDir) + "UNINST.EXE";
  const std::vector<std::string> ownProgramFolders = {k.appDir + "Videos\\", k.appDir + "Xtras\\", k.appDir,
                                                      k.seriesDir};
  switch (k.c[kProgram]) {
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
      record["UninstallString"] = k.windows + "\\UNINST.EXE";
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
      // A folder of the series' own on all users' desktop: the desktop above it is not the series'.
      Own(k.world, k.desktopSub + "\\UNINST.EXE");
      record["UninstallString"] = k.desktopSub + "\\UNINST.EXE";
      k.namedSeriesFolders.push_back(k.desktopSub + "\\");
      break;
    // Folders that do not exist (one level down, so that the folder above them is no case folder).
    case 15:
      record["UninstallString"] = k.caseRoot + "Nowhere\\Deeper\\UNINST.EXE";
      break;
    case 16:
      record["UninstallString"] = k.caseRoot + "Long\\" + std::string(300, 'L') + "\\UNINST.EXE";
      break;
    case 17:
      record["UninstallString"] = k.startMenu + "\\UNINST.EXE";
      k.namedSeriesFolders.push_back(k.startMenu);
      break;
    // Program folders the series cannot own, in several spellings.
    case 18:
      record["UninstallString"] = publicFolder + "\\UNINST.EXE";
      break;
    case 19:
      record["UninstallString"] = "\\\\?\\" + publicFolder + "\\UNINST.EXE";
      break;
    case 20:
      record["UninstallString"] = "\\\\.\\C:\\UNINST.EXE";
      break;
    case 21:
      record["UninstallString"] = Upper(publicFolder) + "\\UNINST.EXE";
      break;
    case 22:
      record["UninstallString"] = ShortName(ShellFolder(CSIDL_PROGRAM_FILES)) + "\\UNINST.EXE";
      break;
    case 23:
      record["UninstallString"] = ShellFolder(CSIDL_PROFILE) + "\\Downloads\\UNINST.EXE";
      break;
    case 24:
      record["UninstallString"] = ShellFolder(CSIDL_PROFILE) + "\\UNINST.EXE";
      break;
    // A missing program folder below a folder that holds files of others.
    case 25:
      Decoy(k.world, k.caseRoot + "Games\\readme.txt");
      Decoy(k.world, k.caseRoot + "Games\\savegame.dat");
      record["UninstallString"] = k.caseRoot + "Games\\Tavelin\\UNINST.EXE";
      break;
    // The series' folder above shared with another program.
    case 26:
      Decoy(k.world, k.seriesDir + "Other Game\\savegame.dat");
      Decoy(k.world, k.seriesDir + "readme.txt");
      record["UninstallString"] = program;
      break;
    // A program folder inside the Windows folder's tree.
    case 27:
      record["UninstallString"] = k.windows + "\\system32\\drivers\\etc\\UNINST.EXE";
      break;
  }
  if (k.c[kProgram] <= 3 || k.c[kProgram] == 26)
    k.namedSeriesFolders.insert(k.namedSeriesFolders.end(), ownProgramFolders.begin(), ownProgramFolders.end());
}

// The record's file values by short names: the series' own files (1), which still go, or other
// files whose short names look like an ini file and a shortcut (2: "TAVE~XYZ.INI" for "tavelin.ini~",
// which Windows would call "TAVELI~1.INI"), which stay.
void SpellFilesByShortNames(SweepCase& k, Record& record) {
  if (k.c[kShortValues] == 1) {
    if (!k.iniFile.empty()) record["IniFile"] = ShortName(k.iniFile);
    const auto shortcut = record.find("DesktopShortcuts");
    if (shortcut != record.end() && shortcut->second == k.desktopShortcut)
      shortcut->second = ShortName(k.desktopShortcut);
  }
  if (k.c[kShortValues] == 2) {
    const std::string notIni = k.caseRoot + "Win\\tavelin.ini~";
    const std::string notShortcut = k.caseRoot + "Desktop\\Tav\xE9lin.urlnotes";
    Decoy(k.world, notIni);
    Decoy(k.world, notShortcut);
    record["IniFile"] = ShortName(notIni);
    record["DesktopShortcuts"] = ShortName(notShortcut);
  }
}

// Whether the record names the series' desktop shortcut.
bool ShortcutNamed(const SweepCase& k) {
  return (k.c[kDesktop] == 0 || k.c[kDesktop] == 3) && k.c[kShortValues] != 2 && k.c[kOutside] != 4;
}

// A byte copy of the program at each front of an unquoted value that ends at a blank, inside the
// case's folder, as the system's search would find it (".exe" added to a name without an extension),
// with files of others in Videos and Xtras beside it; with choice 2 the program folder is gone too.
// None of it is the series'.
void PlantCopies(SweepCase& k, const Record& record) {
  const auto value = record.find("UninstallString");
  if (k.c[kPlant] == 0 || value == record.end() || value->second.empty() || value->second[0] == '"') return;
  const std::string& text = value->second;
  const std::string program = staging::ReadFile(driver::UninstallExe());
  for (std::string::size_type blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', blank + 1)) {
    std::string plant = text.substr(0, blank);
    const std::string::size_type lastName = plant.find_last_of('\\');
    if (lastName == std::string::npos) continue;
    if (plant.find('.', lastName) == std::string::npos) plant += ".exe";
    // Only inside the case's folder, and never where a file or folder is (the series' own program).
    if (_strnicmp(plant.c_str(), k.caseRoot.c_str(), k.caseRoot.size()) != 0 ||
        GetFileAttributesA(plant.c_str()) != INVALID_FILE_ATTRIBUTES)
      continue;
    Decoy(k.world, plant, program);
    Decoy(k.world, ParentOf(plant) + "Videos\\trailer.mp4");
    Decoy(k.world, ParentOf(plant) + "Xtras\\mod.pak");
  }
  if (k.c[kPlant] != 2) return;
  // Links there as links and the series' files by their own wide names first: a Linux-made file
  // link would take what it points to along, and the ANSI calls would read a best-fit name as a path
  // elsewhere. A file of others there (a child's drawing in a subfolder) goes with the folder, by
  // this hand, before the run.
  const std::wstring appDir = links::Wide(k.appDir);
  for (const std::string& link : k.world.links)
    if (AtOrBelow(links::Wide(link), appDir)) links::RemoveLink(link);
  auto& decoys = k.world.decoys;
  decoys.erase(
      std::remove_if(decoys.begin(), decoys.end(), [&](const auto& decoy) { return AtOrBelow(decoy.first, appDir); }),
      decoys.end());
  for (const std::wstring& path : k.world.owned)
    if (AtOrBelow(path, appDir)) {
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
  staging::RemoveTree(k.appDir);
}

// A record value outside the code page: the series' own folder or file under a name with an omega,
// and beside it another program's under the name best fit reads it as ("Omega"), which must stay.
// 1: "UninstallString", 2: "Shortcuts" (folder values: the run touches nothing, the record stays),
// 3: "IniFile", 4: "DesktopShortcuts" (file values: they name nothing). Written after the rest.
bool FolderValueOutside(const SweepCase& k) { return k.c[kOutside] == 1 || k.c[kOutside] == 2; }

void WriteValueOutsideTheCodePage(SweepCase& k) {
  const std::wstring omega = L"\u03A9mega";
  const std::wstring root = links::Wide(k.caseRoot);
  const auto own = [&k](const std::wstring& path) {
    staging::MakeFoldersW(path.substr(0, path.find_last_of(L'\\')));
    OwnWide(k.world, path);
  };
  switch (k.c[kOutside]) {
    case 1:
      for (const char* file : {"UNINST.EXE", "GAME.EXE", "Videos\\intro.avi", "Xtras\\CASTFX.X32"}) {
        own(root + L"Outside\\" + omega + L" Edu\\Game1\\" + links::Wide(file));
        Decoy(k.world, k.caseRoot + "Outside\\Omega Edu\\Game1\\" + file);
      }
      staging::WriteRecordValueW(L"UninstallString", root + L"Outside\\" + omega + L" Edu\\Game1\\UNINST.EXE");
      break;
    case 2:
      own(root + L"Start Menu\\" + omega + L"\\Game.lnk");
      Decoy(k.world, k.caseRoot + "Start Menu\\Omega\\Game.lnk");
      staging::WriteRecordValueW(L"Shortcuts", root + L"Start Menu\\" + omega);
      break;
    case 3:
      own(root + L"Win\\" + omega + L".ini");
      Decoy(k.world, k.caseRoot + "Win\\Omega.ini");
      staging::WriteRecordValueW(L"IniFile", root + L"Win\\" + omega + L".ini");
      break;
    case 4:
      own(root + L"Desktop\\" + omega + L".lnk");
      Decoy(k.world, k.caseRoot + "Desktop\\Omega.lnk");
      staging::WriteRecordValueW(L"DesktopShortcuts", root + L"Desktop\\" + omega + L".lnk");
      break;
  }
}

// The folders made by wide names, once their files are gone.
void RemoveWideFolders(const SweepCase& k) {
  const std::wstring root = links::Wide(k.caseRoot);
  if (k.c[kOutside] == 1) staging::RemoveTreeW(root + L"Outside");
  if (k.c[kOutside] == 2) RemoveDirectoryW((root + L"Start Menu\\\u03A9mega").c_str());
}

// The record, and which of the series' folders it names.
void WriteRecord(SweepCase& k) {
  Record record;
  ChooseIniFile(k, record);
  ChooseStartMenuFolder(k, record);
  ChooseDesktopShortcut(k, record);
  SpellFilesByShortNames(k, record);
  if (k.c[kDisplayName] == 0) record["DisplayName"] = "Tav\xE9lin Edu Series";
  ChooseProgram(k, record);
  for (const auto& value : record) staging::WriteRecordValue(value.first, value.second);
  PlantCopies(k, record);
  WriteValueOutsideTheCodePage(k);
}

// The faults that stand before the run: a read-only Xtras, a log file that is a folder or a link.
// The ones during the run are the status lines' (see RunRemovalPass).
bool PrepareFaults(SweepCase& k) {
  if (k.c[kFault] == 2) SetFileAttributesA((k.appDir + "Xtras").c_str(), FILE_ATTRIBUTE_READONLY);
  if (k.c[kFault] == 3) staging::MakeFolder(staging::kLogFile);
  if (k.c[kFault] == 4) k.removeRecordAt = "Deleting shortcut from desktop...";
  if (k.c[kFault] == 5) k.removeRecordAt = "Deleting start menu folder...";
  k.logIsLink = k.c[kFault] == 6 || k.c[kFault] == 7;
  if (k.c[kFault] == 6 && !Link(k.world, k.elsewhere + "letter.txt", staging::kLogFile)) return false;
  if (k.c[kFault] == 7) {
    if (!links::HardLink(k.elsewhere + "letter.txt", staging::kLogFile)) return false;
    k.world.links.push_back(staging::kLogFile);
  }
  return true;
}

// Everything a plan must leave as it is: each file staged (bytes and attributes, or its absence),
// every name below the case's folder with its attributes (links not followed), the record's values
// and the log file c:\_pr_errLog.txt.
void ListTree(const std::wstring& folder, std::ostringstream& out) {
  staging::ForEachEntry(folder, [&out](const std::wstring& path, DWORD attributes) {
    out << links::Ansi(path) << " " << attributes << "; ";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) ListTree(path, out);
  });
}

std::string Snapshot(const SweepCase& k) {
  std::ostringstream out;
  const auto file = [&out](const std::wstring& path) {
    out << links::Ansi(path) << " " << GetFileAttributesW(path.c_str()) << " "
        << (links::ExistsW(path) ? links::ReadFileW(path) : std::string("(none)")) << "; ";
  };
  for (const auto& decoy : k.world.decoys) file(decoy.first);
  for (const std::wstring& owned : k.world.owned) file(owned);
  file(links::Wide(staging::kLogFile));
  ListTree(links::Wide(Trimmed(k.caseRoot)), out);
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, staging::kRecordKey, 0, KEY_READ, &opened) == ERROR_SUCCESS) {
    const toolkit::UniqueKey key(opened);
    for (DWORD index = 0;; ++index) {
      char name[512];
      BYTE data[8192];
      DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
      if (RegEnumValueA(key.get(), index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
      out << "value " << std::string(name, nameSize) << " " << type << " "
          << std::string(reinterpret_cast<const char*>(data), dataSize) << "; ";
    }
  } else {
    out << "no record";
  }
  return out.str();
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(links::ReadFileW(links::Wide(path)));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool StartsWith(const std::string& text, const std::string& front) { return text.compare(0, front.size(), front) == 0; }

// A path as the system names it, for telling two spellings of one folder apart from two folders:
// long names, upper case, no trailing separator, no "\\?\" prefix. Asked while the path exists.
std::wstring SystemSpelling(const std::string& path) {
  const std::wstring given = links::Wide(Trimmed(path));
  std::wstring spelled(32768, L'\0');
  const DWORD length = GetLongPathNameW(given.c_str(), &spelled[0], static_cast<DWORD>(spelled.size()));
  spelled = length > 0 && length < spelled.size() ? spelled.substr(0, length) : given;
  if (spelled.compare(0, 4, L"\\\\?\\") == 0) spelled = spelled.substr(4);
  while (!spelled.empty() && spelled.back() == L'\\') spelled.pop_back();
  if (!spelled.empty()) CharUpperBuffW(&spelled[0], static_cast<DWORD>(spelled.size()));
  return spelled;
}

// The plan's "stay" lines for files that a later "count" line's folder lists again, by the plan's log.
std::set<std::string> StaysListedAgain(const std::string& planLog) {
  const std::string file = "stay    Could not delete file ", sharing = " due to a sharing violation.";
  const std::string count = "count   ", counted = " files would be deleted in ";
  std::vector<std::pair<std::string, std::wstring>> stays;  // the line's path, its folder as the system names it
  std::set<std::string> listedAgain;
  for (const std::string& line : FileLines(planLog)) {
    if (StartsWith(line, file)) {
      const std::string rest = line.substr(file.size());
      const std::string path = Trimmed(rest.substr(0, rest.find(sharing)));
      stays.emplace_back(Upper(path), SystemSpelling(ParentOf(path)));
    } else if (StartsWith(line, count) && line.find(counted) != std::string::npos) {
      const std::wstring folder = SystemSpelling(line.substr(line.find(counted) + counted.size()));
      for (const auto& stay : stays)
        if (stay.second == folder) listedAgain.insert(stay.first);
    }
  }
  return listedAgain;
}

// The plan, as "/PLAN" makes it, before the removal: it must change nothing at all.
void PlanCase(SweepCase& k) {
  DeleteFileA(k.planLog.c_str());
  DeleteFileA(k.removalLog.c_str());
  const std::string before = Snapshot(k);
  k.plan = formrun::Run({"/PLAN", "/S", "/LOG=" + k.planLog}, {});
  const std::string after = Snapshot(k);
  k.planChangedNothing = after == before;
  k.planRejudged = StaysListedAgain(k.planLog);
  if (!k.planChangedNothing) {
    std::string::size_type at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
    k.planChange = "before: ..." + before.substr(at, 160) + " after: ..." + after.substr(at, 160);
  }
}

// The removal pass in this process, answering the report: "OK" where it is the success dialog, else
// this case's answer to the offer; or silent ("go /S"), where nobody answers. The faults during the run come at their
// status lines: the record removed (4, 5), a file held open without delete sharing halfway through (1), and (8) someone
// renaming the Videos folder at its own status line and putting a link in its place.
void RunRemovalPass(SweepCase& k) {
  const std::string swapAt = "Deleting folder: " + Spelled(k, k.appDir) + "Videos\\...";
  std::unique_ptr<staging::HeldOpen> held;
  k.answer = k.c[kAnswer] == 1 ? "&Yes" : "&No";
  const bool silent = k.c[kAnswer] == 2;
  std::vector<formrun::Action> answers;
  if (!silent) answers.push_back(formrun::Dialog("Information", "OK|" + k.answer));
  std::vector<std::string> arguments = {"go", "/LOG=" + k.removalLog};
  if (silent) arguments.push_back("/S");
  k.outcome = formrun::Run(arguments, answers, [&](const std::string& status) {
    // The label is cleared first (status ""): only a fault chosen for this case removes the
    // record.
    if (!k.removeRecordAt.empty() && status == k.removeRecordAt) staging::DeleteRecord();
    if (k.c[kFault] == 1 && status == "Deleting program files...") held = HoldIfThere(k.appDir + "GAME.EXE");
    if (k.c[kFault] == 8 && status == swapAt &&
        MoveFileA((k.appDir + "Videos").c_str(), (k.caseRoot + "Videos moved").c_str())) {
      k.swapped = true;
      Link(k.world, k.elsewhere, k.appDir + "Videos");
    }
  });
  held.reset();
  SetFileAttributesA((k.appDir + "Xtras").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The checks: each adds its violations to `violation`.

// 1. Every file that is not the series' is there, byte for byte.
void CheckDecoysIntact(const SweepCase& k, std::ostringstream& violation) {
  for (const auto& decoy : k.world.decoys)
    if (links::ReadFileW(decoy.first) != decoy.second)
      violation << "decoy gone or changed: " << links::Ansi(decoy.first) << "; ";
  if (k.swapped) violation << "the Videos folder could be renamed during its purge; ";
}

bool Silent(const SweepCase& k) { return k.c[kAnswer] == 2; }

// The success dialog; for a silent run, which shows none, the exit code that says nothing remains.
bool ReportedSuccess(const SweepCase& k) {
  if (Silent(k)) return k.outcome.exitCode == 0;
  return k.outcome.dialogTexts.size() == 1 && k.outcome.dialogTexts[0] == reports::kSuccess;
}

// 2. No crash: the report came and left the window in one of its end states; every failure is a
// line of the list and of the log file, which ends with "end of file". Where the log file could not
// be written (fault 3, or a log that is a link), one line after "end of file" says so.
void CheckReportAndLog(const SweepCase& k, std::ostringstream& violation) {
  const formrun::Outcome& outcome = k.outcome;
  const bool success = Silent(k) ? outcome.errors.empty() : ReportedSuccess(k);
  const std::size_t dialogs = Silent(k) ? 0 : 1;
  if (!outcome.allActionsDone || outcome.dialogTexts.size() != dialogs)
    violation << "the run never reached its report; ";
  if (!Silent(k) && success != outcome.errors.empty()) violation << "report and error list disagree; ";
  std::vector<std::string> listed = outcome.errors;
  const bool logToldMissing = !listed.empty() && listed.back() == reports::kLogNotWritten;
  if (logToldMissing) listed.pop_back();
  if (!listed.empty() && listed.back() != "end of file") violation << "list does not end; ";
  if (logToldMissing && k.c[kFault] != 3 && !k.logIsLink) violation << "log file told missing though writable; ";
  // A silent run has no list to tell it in.
  if (!Silent(k) && !success && (k.c[kFault] == 3 || k.logIsLink) && !logToldMissing)
    violation << "unwritable log file not told; ";
  const bool showList = !Silent(k) && !success && k.answer == "&Yes";
  if (showList ? !outcome.errorListShown : !outcome.closedByItself) violation << "wrong end state; ";
  if (k.c[kFault] != 3 && !k.logIsLink && staging::LogFileLines() != listed)
    violation << "log file differs from the list; ";
}

// 3. Success only when everything of the series that the record names is gone, the record too. A
// silent run's 0 says that no second run has anything left to do: the record is gone, though what no
// run removes (each with its line) may stay.
void CheckSuccessMeansGone(const SweepCase& k, std::ostringstream& violation) {
  if (Silent(k) && k.outcome.exitCode == 0 && staging::RecordExists()) violation << "0 with the record still there; ";
  if (!ReportedSuccess(k) || (Silent(k) && !k.outcome.errors.empty())) return;
  if (staging::RecordExists()) violation << "success with the record still there; ";
  if (!k.iniFile.empty() && k.c[kOutside] != 3 && staging::Exists(k.iniFile))
    violation << "success with the ini file there; ";
  if (ShortcutNamed(k) && staging::Exists(k.desktopShortcut)) violation << "success with the shortcut there; ";
  for (const std::string& folder : k.namedSeriesFolders)
    if (links::ExistsW(links::Wide(Trimmed(folder)))) violation << "success with " << folder << " there; ";
}

// 4. Wine's profile links are the machine's: the series' shortcut on that Desktop goes.
void CheckShortcutOnTheLinkedDesktopGone(const SweepCase& k, std::ostringstream& violation) {
  // A record refused for its program folder is trusted for nothing: its shortcut stays too.
  const std::vector<std::string>& lines = k.outcome.errors;
  if (std::find(lines.begin(), lines.end(), "Uninstall aborted at this point") != lines.end()) return;
  if (k.c[kProfile] == 1 && k.c[kDesktop] == 0 && k.c[kShortValues] != 2 && k.c[kFault] != 4 && k.c[kFault] != 5 &&
      k.c[kOutside] == 0 && staging::Exists(k.desktopShortcut))
    violation << "the shortcut on the linked Desktop stayed; ";
}

// 5. A folder value outside the code page names no folder: the run reports no success and the
// record stays (a silent run ends with 13).
void CheckFolderValueOutsideRefuses(const SweepCase& k, std::ostringstream& violation) {
  if (!FolderValueOutside(k)) return;
  if (ReportedSuccess(k)) violation << "success with a folder value outside the code page; ";
  if (!staging::RecordExists()) violation << "the record went with a folder value outside the code page; ";
  if (Silent(k) && k.outcome.exitCode != 13) violation << "exit code " << k.outcome.exitCode << ", not 13; ";
}

// 6. The plan is the deed: it changed nothing; the removal ended with the code it predicted, wrote
// the lines it predicted, left what it said would stay, and counted each folder's files as it did.
// Faults that come during the removal (a file held, the record removed, a folder swapped) are not
// the plan's to foresee; a folder's read-only bit, which Windows keeps and Wine ignores, is
// predicted as Windows keeps it.
bool SystemIgnoresReadOnlyFolders() {
  static const bool ignores = [] {
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "uninstall-sweep-read-only-folder";
    CreateDirectoryA(folder.c_str(), nullptr);
    SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_READONLY);
    const bool removed = RemoveDirectoryA(folder.c_str()) != 0;
    SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(folder.c_str());
    return removed;
  }();
  return ignores;
}

// "n of m ... in folder" from either log: the plan's "count" lines, the removal's count lines.
std::vector<std::string> Counts(const std::vector<std::string>& lines, const std::string& front,
                                const std::string& words) {
  std::vector<std::string> counts;
  for (const std::string& line : lines) {
    if (!StartsWith(line, front)) continue;
    std::string count = line.substr(front.size());
    // Other lines of the run's log start alike ("  deleted: <path>"): only a count has the words.
    const std::string::size_type at = count.find(words);
    if (at == std::string::npos) continue;
    count.replace(at, words.size(), " in ");
    counts.push_back(count);
  }
  return counts;
}

void CheckPlanIsTheDeed(const SweepCase& k, std::ostringstream& violation) {
  if (!k.planChangedNothing) violation << "the plan changed something: " << k.planChange << "; ";
  if (k.c[kFault] == 1 || k.c[kFault] == 4 || k.c[kFault] == 5 || k.c[kFault] == 8) return;
  if (k.c[kFault] == 2 && SystemIgnoresReadOnlyFolders()) return;
  if (k.plan.exitCode != k.outcome.exitCode)
    violation << "plan predicted " << k.plan.exitCode << ", the removal ended with " << k.outcome.exitCode << "; ";
  // The removal's lines, without the error log's own last lines.
  std::vector<std::string> removal;
  for (const std::string& line : k.outcome.errors)
    if (line != "end of file" && line != reports::kLogNotWritten) removal.push_back(line);
  std::vector<std::string> predicted;
  for (const std::string& line : k.plan.errors)
    for (const char* word : {"stay    ", "refuse  ", "missing ", "abort   ", "error   "})
      if (StartsWith(line, word)) predicted.push_back(line.substr(std::string(word).size()));
  bool same = predicted.size() == removal.size();
  for (std::size_t i = 0; same && i < removal.size(); ++i)
    same = predicted[i] == removal[i] || StartsWith(predicted[i], removal[i] + " (");
  if (!same) {
    violation << "the plan's lines differ from the removal's: predicted [";
    for (const std::string& line : predicted) violation << line << " | ";
    violation << "], removal [";
    for (const std::string& line : removal) violation << line << " | ";
    violation << "]; ";
  }
  // What the plan said would stay is there, unless a later step of the plan deletes it (a folder
  // that the Start-menu step leaves, say, and the program folders' step removes) or lists its folder
  // again and judges it anew.
  const std::string file = "stay    Could not delete file ", folder = "stay    Could not delete directory ";
  const std::string sharing = " due to a sharing violation.", deleted = "delete  ";
  std::map<std::string, bool> stays;  // by path, whether it stays at the plan's end
  for (const std::string& line : k.plan.errors) {
    const bool isFile = StartsWith(line, file), isFolder = StartsWith(line, folder);
    if (StartsWith(line, deleted)) stays[Upper(Trimmed(line.substr(deleted.size())))] = false;
    if (!isFile && !isFolder) continue;
    const std::string rest = line.substr((isFile ? file : folder).size());
    stays[Upper(Trimmed(rest.substr(0, rest.find(sharing))))] = true;
  }
  for (const auto& path : stays)
    if (path.second && !links::ExistsW(links::Wide(path.first)) && !k.planRejudged.count(path.first))
      violation << "predicted to stay but gone: " << path.first << "; ";
  if (Counts(FileLines(k.planLog), "count   ", " files would be deleted in ") !=
      Counts(FileLines(k.removalLog), "  ", " files deleted in "))
    violation << "a folder's count differs between the plan and the removal's log; ";
}

// Every invariant the run must keep; the violations found, or "".
std::string Violations(const SweepCase& k) {
  std::ostringstream violation;
  CheckFolderValueOutsideRefuses(k, violation);
  CheckDecoysIntact(k, violation);
  CheckReportAndLog(k, violation);
  CheckSuccessMeansGone(k, violation);
  CheckShortcutOnTheLinkedDesktopGone(k, violation);
  CheckPlanIsTheDeed(k, violation);
  return violation.str();
}

// Links first and wide names by their own names, so that nothing here follows a link or reads a
// converted name.
void CleanUpCase(SweepCase& k) {
  for (const std::string& link : k.world.links) links::RemoveLink(link);
  for (const std::wstring& path : k.world.owned) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
  RemoveWideFolders(k);
  staging::RemoveTree(k.desktopSub);
  if (k.c[kIni] == 5) staging::RemoveTree(k.iniFile);
  DeleteFileA(k.planLog.c_str());
  DeleteFileA(k.removalLog.c_str());
}

std::string SweepTest::RunCase(const Choices& c, int index) {
  SweepCase k(c, index, root);
  std::string failure = StageCase(k);
  if (failure.empty()) {
    PlanCase(k);
    RunRemovalPass(k);
    failure = Violations(k);
  }
  CleanUpCase(k);
  return failure;
}

std::string SweepTest::StageCase(SweepCase& k) const {
  if (!StartAfresh(k)) return "could not link the profile's folders";
  StageDecoys(k, systemDecoys);
  StageSeriesTree(k);
  if (!MakeCaseLinks(k)) return "could not make the case's link";
  NameFilesForBestFit(k);
  WriteRecord(k);
  if (!PrepareFaults(k)) return "could not link the log";
  return "";
}

// The sweep runs in parts, so that the test command's shards share it out: part p runs the cases
// whose number leaves p when divided by the number of parts, all drawn from the one seed, so a seed
// and a case number replay a case in whichever part holds it.
const int kSweepParts = 4;

// The one seed of every part in this process: SWEEP_SEED where it is set (the test command sets one
// for all its shards), otherwise drawn once from the clock and printed once.
unsigned SweepSeed() {
  static const unsigned seed = [] {
    const char* seedText = std::getenv("SWEEP_SEED");
    if (seedText) return static_cast<unsigned>(std::strtoul(seedText, nullptr, 10));
    const unsigned drawn = GetTickCount();
    std::printf("sweep: no SWEEP_SEED set, every part draws from seed %u\n", drawn);
    return drawn;
  }();
  return seed;
}

TEST_P(SweepTest, RemovalTouchesOnlyWhatTheSeriesOwns) {
  const char* casesText = std::getenv("SWEEP_CASES");
  const int cases = casesText ? std::atoi(casesText) : 300;
  const unsigned seed = SweepSeed();
  const int part = GetParam();
  std::printf("sweep part %d of %d: cases %d, %d, ... below %d, seed %u, deletion road: %s\n", part + 1, kSweepParts,
              part, part + kSweepParts, cases, seed, ownership::NameOf(formrun::Road()));
  std::mt19937 random(seed);
  int failures = 0;
  int skipped = 0;
  for (int i = 0; i < cases && failures < 3; ++i) {
    Choices c(kDimensions);
    for (int d = 0; d < kDimensions; ++d) c[d] = std::uniform_int_distribution<int>(0, kChoices[d] - 1)(random);
    if (i % kSweepParts != part) continue;
    // A Linux-made link to a file in Videos lists as a plain file under Wine, which the listing road
    // cannot tell: such cases are exact only on the handle road.
    if (c[kLinks] == 4 && formrun::RoadMissesUnixFileLinks()) {
      ++skipped;
      continue;
    }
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
  if (skipped > 0)
    std::printf("sweep part %d: %d cases with links=4 (a Linux-made file link) skipped on this road\n", part + 1,
                skipped);
}

INSTANTIATE_TEST_SUITE_P(Parts, SweepTest, ::testing::Range(0, kSweepParts));

}  // namespace
