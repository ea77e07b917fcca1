// Links and wide file names as an attacker or an unlucky user makes them. Under Wine a link is a Unix
// symbolic or hard link made from the Linux side (Wine runs /bin/sh and ln as they are);
// CreateSymbolicLinkW there reports success and makes nothing, so it is never used.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/Handles.h"

namespace links {

// Whether the tests run under Wine, where links are Unix links made from the Linux side.
bool UnderWine();

// The handles CreateProcess gave for a program it started, closed when this goes. Wine starts a Unix
// program without a process handle and leaves in hThread a value that is no handle of this process
// (0x46, say, which the system reads as 0x44): closing it would close some other handle of the
// process, so where there is no process handle, neither is taken.
struct StartedProcess {
  explicit StartedProcess(const PROCESS_INFORMATION& started);
  toolkit::UniqueHandle process;
  toolkit::UniqueHandle thread;
  DWORD id = 0;
};

// How many regular files these folders (Unix paths, from UnixPath while they exist) hold, counted
// from the Linux side, so that no Windows handle holds a folder meanwhile (a folder held open cannot
// be removed); a folder that is gone holds none. Nothing where the count could not be taken.
std::optional<unsigned> PlainFilesFromLinux(const std::vector<std::string>& unixFolders);

// The Unix path (UTF-8) of a Windows path; empty where Wine cannot tell (or not under Wine).
std::string UnixPath(const std::string& windowsPath);

// `link` becomes a symbolic link to `target` (a file or a folder, which need not exist).
bool SymbolicLink(const std::string& target, const std::string& link);
// `link` becomes a second name of the existing file `target`.
bool HardLink(const std::string& target, const std::string& link);
// A file made from the Linux side in `folder` under a Unix name that Windows names cannot hold (a
// '\\', a line break), holding "planted".
bool UnixNamedFile(const std::string& folder, const std::string& unixName);
void RemoveUnixNamedFile(const std::string& folder, const std::string& unixName);
// Removes the link itself, never what it points to.
void RemoveLink(const std::string& link);
// A folder that is a link: the directory and reparse-point attributes together.
bool IsFolderLink(const std::string& path);

// The number of names the file has (1 for a plain file).
DWORD LinkCount(const std::string& path);

// Wide names, for files whose names the ANSI code page cannot hold.
std::wstring Wide(const std::string& ansi);
std::string Ansi(const std::wstring& wide);  // best-fit, as the ANSI calls convert
void MakeFileW(const std::wstring& path, const std::string& content = "data");
bool ExistsW(const std::wstring& path);
// The file's bytes, read whatever others share; empty where it cannot be opened.
std::string ReadFileW(const std::wstring& path);

// The current user's Desktop and Documents made links to Unix folders, as Wine makes them (Wine
// links them to the Unix home folder): the plain folders are moved aside, and links take their
// names, pointing to folders of the test's own beside the prefix's drive C, never the real home.
// Where a folder is a link already, it stays as it is. Everything goes back on destruction.
class LinkedProfile {
 public:
  LinkedProfile();
  ~LinkedProfile();
  LinkedProfile(const LinkedProfile&) = delete;
  LinkedProfile& operator=(const LinkedProfile&) = delete;
  bool Made() const { return made_; }

 private:
  std::vector<std::string> linked_;  // the folders replaced by links
  bool made_ = false;
};

// A drive letter of its own given to an existing folder, as a second name of it and of everything
// below it ("D:\\etc" for the folder's "etc"). Under Wine the drive is a link in the prefix's
// dosdevices folder, made from the Linux side; elsewhere a substituted drive (DefineDosDevice).
// Taken away on destruction; both wait until the process sees the change.
class DriveAlias {
 public:
  explicit DriveAlias(const std::string& folder);
  ~DriveAlias();
  DriveAlias(const DriveAlias&) = delete;
  DriveAlias& operator=(const DriveAlias&) = delete;
  bool Made() const { return letter_ != 0; }
  // "D:", or empty where no drive could be made.
  std::string Drive() const { return letter_ ? std::string(1, letter_) + ":" : std::string(); }

 private:
  char letter_ = 0;
  std::string folder_;
  std::string unixLink_;  // under Wine
};

}  // namespace links
