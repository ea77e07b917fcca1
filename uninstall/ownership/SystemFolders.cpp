#include "ownership/SystemFolders.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "pathrules/pathrules.h"
#include "toolkit/base/Files.h"
#include "toolkit/base/Handles.h"

namespace ownership {

namespace {

const int kShellFolders[] = {
    CSIDL_WINDOWS,
    CSIDL_SYSTEM,
    CSIDL_SYSTEMX86,
    CSIDL_PROGRAM_FILES,
    CSIDL_PROGRAM_FILESX86,
    CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_PROGRAM_FILES_COMMONX86,
    // The current user's.
    CSIDL_PROFILE,
    CSIDL_DESKTOPDIRECTORY,
    CSIDL_PERSONAL,
    CSIDL_MYMUSIC,
    CSIDL_MYPICTURES,
    CSIDL_MYVIDEO,
    CSIDL_FAVORITES,
    CSIDL_STARTMENU,
    CSIDL_PROGRAMS,
    CSIDL_STARTUP,
    CSIDL_APPDATA,
    CSIDL_LOCAL_APPDATA,
    // All users'.
    CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_COMMON_DOCUMENTS,
    CSIDL_COMMON_MUSIC,
    CSIDL_COMMON_PICTURES,
    CSIDL_COMMON_VIDEO,
    CSIDL_COMMON_FAVORITES,
    CSIDL_COMMON_STARTMENU,
    CSIDL_COMMON_PROGRAMS,
    CSIDL_COMMON_STARTUP,
    CSIDL_COMMON_APPDATA,
};

// The 64-bit twins, which a 32-bit process on 64-bit Windows only learns from the environment.
const wchar_t* const kFolderVariables[] = {L"ProgramW6432",
                                           L"CommonProgramW6432",
                                           L"ProgramFiles",
                                           L"ProgramFiles(x86)",
                                           L"CommonProgramFiles",
                                           L"CommonProgramFiles(x86)",
                                           L"SystemRoot",
                                           L"windir",
                                           L"USERPROFILE",
                                           L"PUBLIC",
                                           L"ALLUSERSPROFILE",
                                           L"TEMP",
                                           L"TMP"};

// What a user keeps in a profile, by the default names. A run may be elevated under another
// administrator's account, so every profile counts, not only the current user's.
const wchar_t* const kProfileFolders[] = {
    L"Desktop", L"Documents",   L"Downloads", L"Music",    L"Pictures", L"Videos",           L"Favorites",
    L"Links",   L"Saved Games", L"Searches",  L"Contacts", L"AppData",  L"AppData\\Roaming", L"AppData\\Local"};

const wchar_t kProfileList[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// Every redirected shell folder of the current user (Downloads among them) and of all users.
const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::wstring Expanded(const std::wstring& text) {
  DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (size == 0) return text;
  std::vector<wchar_t> buffer(size + 1);
  ExpandEnvironmentStringsW(text.c_str(), buffer.data(), size + 1);
  return buffer.data();
}

// Drive or share paths only: a relative text names no folder of the system.
bool IsAbsolute(const std::wstring& path) { return pathrules::IsAbsolute(toolkit::Narrowed(path)); }

void Add(std::vector<std::wstring>& folders, const std::wstring& path) {
  if (IsAbsolute(path)) folders.push_back(path);
}

void AddProfile(std::vector<std::wstring>& folders, const std::wstring& profile) {
  if (!IsAbsolute(profile)) return;
  folders.push_back(profile);
  std::transform(std::begin(kProfileFolders), std::end(kProfileFolders), std::back_inserter(folders),
                 [&](const wchar_t* name) { return profile + L"\\" + name; });
}

toolkit::UniqueKey OpenForReading(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return toolkit::UniqueKey(key);
}

// A string value of any length; empty where missing or of another type.
std::wstring ReadText(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::wstring();
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::wstring();
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return std::wstring();
  return Expanded(buffer.data());
}

// Every string value of a key: the shell folders a user or an administrator redirected. Each value
// is listed with its data, in one call.
void AddEveryValue(std::vector<std::wstring>& folders, HKEY root, const wchar_t* path) {
  toolkit::UniqueKey key = OpenForReading(root, path);
  if (!key) return;
  std::vector<wchar_t> name(16384);
  std::vector<wchar_t> data(MAX_PATH);
  for (DWORD index = 0;;) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    // One character short of the buffer, which stays zero: a text stored without its end is ended.
    DWORD size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    const LONG status = RegEnumValueW(key.get(), index, name.data(), &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &size);
    if (status == ERROR_MORE_DATA && size / sizeof(wchar_t) + 2 > data.size()) {
      data.assign(size / sizeof(wchar_t) + 2, L'\0');
      continue;  // the same value again, with room for it
    }
    if (status != ERROR_SUCCESS) break;
    ++index;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      data[size / sizeof(wchar_t)] = L'\0';
      Add(folders, Expanded(data.data()));
    }
  }
}

void AddProfileList(std::vector<std::wstring>& folders) {
  toolkit::UniqueKey list = OpenForReading(HKEY_LOCAL_MACHINE, kProfileList);
  if (!list) return;
  const std::wstring profiles = ReadText(list.get(), L"ProfilesDirectory");
  Add(folders, profiles);
  for (const wchar_t* value : {L"Default", L"Public"}) AddProfile(folders, ReadText(list.get(), value));
  // Older systems name the all-users profile relative to the profiles folder.
  const std::wstring allUsers = ReadText(list.get(), L"AllUsersProfile");
  if (!allUsers.empty() && !profiles.empty())
    AddProfile(folders, IsAbsolute(allUsers) ? allUsers : profiles + L"\\" + allUsers);

  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name / sizeof name[0];
    if (RegEnumKeyExW(list.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    toolkit::UniqueKey profile = OpenForReading(list.get(), name);
    if (profile) AddProfile(folders, ReadText(profile.get(), L"ProfileImagePath"));
  }
}

}  // namespace

std::vector<std::wstring> ProtectedFolderPaths() {
  std::vector<std::wstring> folders;
  wchar_t path[MAX_PATH];
  for (int folder : kShellFolders)
    if (SUCCEEDED(SHGetFolderPathW(nullptr, folder | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path)))
      Add(folders, path);
  // The current user's profile with all its standard folders.
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path)))
    AddProfile(folders, path);
  // A 32-bit process on 64-bit Windows reaches the real system folder through Sysnative.
  UINT length = GetWindowsDirectoryW(path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) Add(folders, std::wstring(path) + L"\\Sysnative");
  for (const wchar_t* variable : kFolderVariables) {
    DWORD size = GetEnvironmentVariableW(variable, path, MAX_PATH);
    if (size > 0 && size < MAX_PATH) Add(folders, path);
  }
  if (GetTempPathW(MAX_PATH, path)) Add(folders, path);
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    AddEveryValue(folders, root, kUserShellFolders);
    AddEveryValue(folders, root, kShellFoldersKey);
  }
  AddProfileList(folders);
  return folders;
}

// The shell's name of the Windows folder (CSIDL_WINDOWS) is the system's own, GetWindowsDirectory:
// asked of kernel32, the ini file's checks load no shell and none of the window libraries it loads.
std::vector<std::wstring> WindowsFolderPaths() {
  std::vector<std::wstring> folders;
  wchar_t path[MAX_PATH];
  UINT length = GetWindowsDirectoryW(path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) Add(folders, path);
  length = GetSystemWindowsDirectoryW(path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) Add(folders, path);
  for (const wchar_t* variable : {L"SystemRoot", L"windir"}) {
    DWORD size = GetEnvironmentVariableW(variable, path, MAX_PATH);
    if (size > 0 && size < MAX_PATH) Add(folders, path);
  }
  return folders;
}

}  // namespace ownership
