/*
 * Decides from the text of a path whether its folder is off limits to a purge. The list behind
 * that answer is gathered once from the shell, the environment, the temp path and the registry's
 * profile list. Each find passes through AddFolder, which makes it a full path, so that
 * IsProtectedFolder compares like with like. The sources overlap and repeats are kept, and a
 * source that fails merely adds nothing.
 */
#include "SystemFolders.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "Files.h"
#include "Registry.h"
#include "pathrules.h"

namespace {

const int kShellFolders[] = {
    CSIDL_WINDOWS,
    CSIDL_SYSTEM,
    CSIDL_SYSTEMX86,
    CSIDL_PROGRAM_FILES,
    CSIDL_PROGRAM_FILESX86,
    CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_PROGRAM_FILES_COMMONX86,
    CSIDL_PROFILE,
    CSIDL_DESKTOPDIRECTORY,
    CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_PERSONAL,
    CSIDL_COMMON_DOCUMENTS,
    CSIDL_STARTMENU,
    CSIDL_COMMON_STARTMENU,
    CSIDL_PROGRAMS,
    CSIDL_COMMON_PROGRAMS,
    CSIDL_STARTUP,
    CSIDL_COMMON_STARTUP,
    CSIDL_APPDATA,
    CSIDL_COMMON_APPDATA,
    CSIDL_LOCAL_APPDATA,
};

// The 64-bit twins, which a 32-bit process on 64-bit Windows only learns from the environment.
const char* const kFolderVariables[] = {"ProgramW6432",
                                        "CommonProgramW6432",
                                        "ProgramFiles",
                                        "ProgramFiles(x86)",
                                        "CommonProgramFiles",
                                        "CommonProgramFiles(x86)",
                                        "SystemRoot",
                                        "windir",
                                        "USERPROFILE",
                                        "PUBLIC",
                                        "ALLUSERSPROFILE",
                                        "TEMP",
                                        "TMP"};

const char kProfileList[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

std::string Expanded(const std::string& text) {
  // The first call only measures, terminator included: "%SystemDrive%\Users" with C: becomes
  // "C:\Users", 8 characters, so size is 9.
  DWORD size = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
  if (size == 0) return text;
  std::vector<char> buffer(size + 1);
  ExpandEnvironmentStringsA(text.c_str(), buffer.data(), size + 1);
  return buffer.data();
}

void AddFolder(std::vector<std::string>& folders, const std::string& path) {
  // A registry value that is absent reads as "" and ends here.
  if (path.empty()) return;
  std::string full = toolkit::FullPathName(path);
  if (!full.empty()) folders.push_back(full);
}

void AddProfileFolders(std::vector<std::string>& folders) {
  toolkit::TRegIniFile profiles("");
  profiles.SetRootKey(HKEY_LOCAL_MACHINE);
  // An exception from these reads leaves the function and skips the profiles below; what was added
  // before it stays in the list.
  for (const char* value : {"ProfilesDirectory", "Default", "Public", "AllUsersProfile"})
    AddFolder(folders, Expanded(profiles.ReadString(kProfileList, value, "")));

  HKEY list = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProfileList, 0, KEY_READ, &list) != ERROR_SUCCESS) return;
  char name[256];
  for (DWORD index = 0;; ++index) {
    // Reset each round, because the call overwrites it with the length of the name found: left at
    // 8 after "S-1-5-18", it would make a longer next name fail and end the loop early.
    DWORD length = sizeof name;
    if (RegEnumKeyExA(list, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::string profile = std::string(kProfileList) + "\\" + name;
    // Caught per profile, so that the loop goes on to the next one and the key is still closed.
    try {
      AddFolder(folders, Expanded(profiles.ReadString(profile, "ProfileImagePath", "")));
    } catch (const std::exception&) {
      // a profile entry of an unexpected type names no folder we could compare with
    }
  }
  RegCloseKey(list);
}

std::vector<std::string> ResolveProtectedFolders() {
  std::vector<std::string> folders;
  char path[MAX_PATH];
  // DONT_VERIFY yields the path even where the folder does not exist at present.
  for (int folder : kShellFolders)
    if (SUCCEEDED(SHGetFolderPathA(nullptr, folder | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path)))
      AddFolder(folders, path);
  for (const char* variable : kFolderVariables) {
    DWORD length = GetEnvironmentVariableA(variable, path, MAX_PATH);
    // Zero means unset or empty; a value too long for the buffer answers the size it needs, e.g.
    // 301 for 300 characters, and path then holds nothing usable.
    if (length > 0 && length < MAX_PATH) AddFolder(folders, path);
  }
  if (GetTempPathA(MAX_PATH, path)) AddFolder(folders, path);
  try {
    AddProfileFolders(folders);
  } catch (const std::exception&) {
    // the profile list is a second source; the shell's answers above stand on their own
  }
  return folders;
}

}  // namespace

const std::vector<std::string>& ProtectedSystemFolders() {
  static const std::vector<std::string> folders = ResolveProtectedFolders();
  return folders;
}

bool IsProtectedFolder(const std::string& folder) {
  // Doubt counts as protected: a relative text, or below one that cannot be resolved, is refused.
  if (!pathrules::IsAbsolute(folder)) return true;
  std::string full = toolkit::FullPathName(folder);
  // The resolved form matters too: "C:\Games\.." shows itself as a root only once it has become
  // "C:\".
  if (full.empty() || pathrules::IsRootFolder(full) || pathrules::IsRootFolder(folder)) return true;
  const std::vector<std::string>& system = ProtectedSystemFolders();
  return std::any_of(system.begin(), system.end(),
                     [&](const std::string& protectedFolder) { return pathrules::SameFolder(full, protectedFolder); });
}
