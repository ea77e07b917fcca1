#include "links.h"

#include "ansitext.h"
#include "toolkit/base/Handles.h"

#include <shlobj.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace links {

namespace {

// One argument of a shell command: single-quoted, the bytes as they are (UTF-8 from Wine).
std::string ShellWord(const std::string& word) {
  std::string quoted = "'";
  for (char ch : word) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  const toolkit::UniqueFile file(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  bool whole = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
  return whole;
}

// Runs a shell command on the Linux side. Wine starts a Unix program without a process handle to
// wait on, and converts its command line through the Unix locale; so the command goes to the shell
// in a file, byte for byte, and the shell leaves its exit status in a second file when it is done
// (and, where `output` is given, what it printed in a third).
bool RunShell(const std::string& command, std::string* output = nullptr) {
  const std::string folder = "C:\\uninstall-tests\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string script = folder + "link-command.sh";
  const std::string status = folder + "link-command.status";
  const std::string printed = folder + "link-command.out";
  DeleteFileA(status.c_str());
  const std::string unixStatus = UnixPath(status);
  const std::string unixScript = UnixPath(script);
  const std::string unixPrinted = UnixPath(printed);
  if (unixStatus.empty() || unixScript.empty() || unixPrinted.empty()) return false;
  const std::string run = output ? "( " + command + " ) > " + ShellWord(unixPrinted) : command;
  if (!WriteBytes(script, run + "\necho $? > " + ShellWord(unixStatus + ".part") + " && mv " +
                              ShellWord(unixStatus + ".part") + " " + ShellWord(unixStatus) + "\n"))
    return false;
  std::wstring commandLine = L"/bin/sh \"" + Wide(unixScript) + L"\"";
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  const StartedProcess started(process);
  for (int waited = 0; waited < 10000; waited += 10) {
    if (GetFileAttributesA(status.c_str()) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(10);
  }
  const std::string text = ReadFileW(Wide(status));
  DeleteFileA(status.c_str());
  DeleteFileA(script.c_str());
  if (output) {
    *output = ReadFileW(Wide(printed));
    DeleteFileA(printed.c_str());
  }
  return text == "0\n" || text == "0";
}

}  // namespace

StartedProcess::StartedProcess(const PROCESS_INFORMATION& started) : id(started.dwProcessId) {
  if (!started.hProcess) return;
  process.reset(started.hProcess);
  thread.reset(started.hThread);
}

std::optional<unsigned> PlainFilesFromLinux(const std::vector<std::string>& unixFolders) {
  std::string command = "find";
  for (const std::string& folder : unixFolders) command += " " + ShellWord(folder);
  // A folder the run has removed is simply not there: find's complaint about it is no failure.
  command += " -mindepth 1 -maxdepth 1 -type f 2>/dev/null | wc -l";
  std::string printed;
  if (!RunShell(command, &printed) || printed.empty()) return std::nullopt;
  return static_cast<unsigned>(std::strtoul(printed.c_str(), nullptr, 10));
}

bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

std::string UnixPath(const std::string& windowsPath) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return std::string();
  char* name = unixName(Wide(windowsPath).c_str());
  if (!name) return std::string();
  std::string path = name;
  HeapFree(GetProcessHeap(), 0, name);
  return path;
}

// The target is given as a Unix path, so that the link points where the Windows path points.
bool SymbolicLink(const std::string& target, const std::string& link) {
  std::string unixTarget = UnixPath(target);
  std::string unixLink = UnixPath(link);
  return !unixTarget.empty() && !unixLink.empty() &&
         RunShell("ln -s -- " + ShellWord(unixTarget) + " " + ShellWord(unixLink));
}

bool HardLink(const std::string& target, const std::string& link) {
  std::string unixTarget = UnixPath(target);
  std::string unixLink = UnixPath(link);
  return !unixTarget.empty() && !unixLink.empty() &&
         RunShell("ln -- " + ShellWord(unixTarget) + " " + ShellWord(unixLink));
}

bool UnixNamedFile(const std::string& folder, const std::string& unixName) {
  const std::string unixFolder = UnixPath(folder);
  return !unixFolder.empty() && RunShell("printf planted > " + ShellWord(unixFolder + "/" + unixName));
}

void RemoveUnixNamedFile(const std::string& folder, const std::string& unixName) {
  const std::string unixFolder = UnixPath(folder);
  if (!unixFolder.empty()) RunShell("rm -f -- " + ShellWord(unixFolder + "/" + unixName));
}

void RemoveLink(const std::string& link) {
  std::string unixLink = UnixPath(link);
  while (unixLink.size() > 1 && unixLink.back() == '/') unixLink.pop_back();
  if (!unixLink.empty()) RunShell("rm -f -- " + ShellWord(unixLink));
}

bool IsFolderLink(const std::string& path) {
  // With a trailing separator the name means the folder behind the link.
  std::string trimmed = path;
  while (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.pop_back();
  DWORD attributes = GetFileAttributesW(Wide(trimmed).c_str());
  const DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & link) == link;
}

DWORD LinkCount(const std::string& path) {
  const toolkit::UniqueFile file(CreateFileW(Wide(path).c_str(), 0,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
  if (!file) return 0;
  BY_HANDLE_FILE_INFORMATION info = {};
  DWORD count = GetFileInformationByHandle(file.get(), &info) ? info.nNumberOfLinks : 0;
  return count;
}

std::wstring Wide(const std::string& ansi) { return ansitext::Wide(ansi); }

std::string Ansi(const std::wstring& wide) { return ansitext::Narrow(wide); }

void MakeFileW(const std::wstring& path, const std::string& content) {
  const toolkit::UniqueFile file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw std::runtime_error("cannot create a file with a wide name");
  DWORD written = 0;
  WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
}

bool ExistsW(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadFileW(const std::wstring& path) {
  const toolkit::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
  if (!file) return std::string();
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  return bytes;
}

namespace {
const char kAside[] = ".uninstall-tests-plain";
}

LinkedProfile::LinkedProfile() {
  made_ = UnderWine();
  for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL}) {
    char path[MAX_PATH] = "";
    if (!made_ || FAILED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path))) {
      made_ = false;
      break;
    }
    const std::string folder = path;
    if (IsFolderLink(folder)) continue;
    const std::string drive = UnixPath("C:\\");
    const std::string name = folder.substr(folder.find_last_of('\\') + 1);
    if (drive.empty() || !MoveFileA(folder.c_str(), (folder + kAside).c_str())) {
      made_ = false;
      break;
    }
    linked_.push_back(folder);
    const std::string unixLink = UnixPath(folder);
    // Beside drive C, in the prefix's own folder: "drive_c/..", with every link resolved.
    made_ = !unixLink.empty() &&
            RunShell("home=\"$(readlink -f -- " + ShellWord(drive + "..") + ")/uninstall-tests-home/" + name +
                     "\" && mkdir -p -- \"$home\" && ln -s -- \"$home\" " + ShellWord(unixLink)) &&
            IsFolderLink(folder);
    if (!made_) break;
  }
}

LinkedProfile::~LinkedProfile() {
  for (const std::string& folder : linked_) {
    const std::string unixLink = UnixPath(folder);
    if (!unixLink.empty())
      RunShell("home=$(readlink -f -- " + ShellWord(unixLink) + ") && rm -f -- " + ShellWord(unixLink) +
               " && case \"$home\" in */uninstall-tests-home/*) rm -rf -- \"$home\";; esac");
    MoveFileA((folder + kAside).c_str(), folder.c_str());
  }
}

namespace {

// Whether the process sees `letter` as a drive (`asDrive`), and whether it names `folder` by it.
// Wine gives every object by the deepest drive that holds it, and looks at its drive links afresh
// only about once a second; Windows resolves a substituted drive in final paths.
void LookAtDrive(char letter, const std::string& folder, bool& asDrive, bool& namesFolder) {
  const char root[] = {letter, ':', '\\', '\0'};
  asDrive = GetFileAttributesA(root) != INVALID_FILE_ATTRIBUTES;
  namesFolder = false;
  if (!UnderWine()) {
    namesFolder = asDrive;
    return;
  }
  const toolkit::UniqueFile handle(CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return;
  char finalPath[MAX_PATH] = "";
  const DWORD length = GetFinalPathNameByHandleA(handle.get(), finalPath, MAX_PATH, FILE_NAME_NORMALIZED);
  namesFolder = length > 5 && length < MAX_PATH && finalPath[4] == letter;  // "\\?\D:\"
}

// Waits until the process sees the drive, and names the folder by it, or neither, as `seen` asks;
// for at most ten seconds.
bool WaitUntilDriveSeen(char letter, const std::string& folder, bool seen) {
  for (int waited = 0; waited < 10000; waited += 10) {
    bool asDrive = false;
    bool namesFolder = false;
    LookAtDrive(letter, folder, asDrive, namesFolder);
    if (asDrive == seen && namesFolder == seen) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

DriveAlias::DriveAlias(const std::string& folder) {
  const std::string target = UnixPath(folder);
  // "<prefix>/dosdevices/c:/": the folder of the drive links.
  std::string drives = UnixPath("C:\\");
  while (!drives.empty() && drives.back() == '/') drives.pop_back();
  drives = drives.substr(0, drives.find_last_of('/') + 1);
  const DWORD used = GetLogicalDrives();
  for (char letter = 'D'; letter <= 'Y' && !letter_; ++letter) {
    if (used & (1u << (letter - 'A'))) continue;
    const char drive[] = {letter, ':', '\0'};
    if (UnderWine()) {
      if (target.empty() || drives.empty()) return;
      const std::string link = drives + static_cast<char>(letter - 'A' + 'a') + ":";
      // ln fails where the name is taken, a dangling link too: the next letter is tried.
      if (!RunShell("ln -s -- " + ShellWord(target) + " " + ShellWord(link))) continue;
      unixLink_ = link;
    } else if (!DefineDosDeviceA(0, drive, folder.c_str())) {
      continue;
    }
    letter_ = letter;
  }
  folder_ = folder;
  if (letter_ && !WaitUntilDriveSeen(letter_, folder_, true)) throw std::runtime_error("the drive alias is not seen");
}

DriveAlias::~DriveAlias() {
  if (!letter_) return;
  const char drive[] = {letter_, ':', '\0'};
  if (!unixLink_.empty())
    RunShell("rm -f -- " + ShellWord(unixLink_));
  else
    DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive, nullptr);
  WaitUntilDriveSeen(letter_, folder_, false);
}

}  // namespace links
