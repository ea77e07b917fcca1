// Test fixtures on the real registry and file system: the install record and staged files.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "series.h"
#include "toolkit/base/Handles.h"

namespace staging {

using series::kLogFile;
using series::kRecordKey;  // the series' key below HKEY_LOCAL_MACHINE, with the byte 0xE9

void WriteRecordValue(const std::string& name, const std::string& value, DWORD type = REG_SZ);
// Raw bytes, so that a test decides about the terminating NUL and the type itself.
void WriteRecordBytes(const std::string& name, const std::string& bytes, DWORD type);
// A value by a name and with bytes that the code page may not hold, through the wide calls.
void WriteRecordValueW(const std::wstring& name, const std::wstring& text, DWORD type = REG_SZ);
void WriteRecordBytesW(const std::wstring& name, const std::string& bytes, DWORD type);
// Values of every type beside the staged ones, with names and texts the code page cannot hold
// ("Tav\u00E9lin \u03A9 \u65E5\u672C \u00C9ditions" as the display name, a name with an omega): what the
// record kept or written back must hold exactly as it was.
void WriteValuesOfEveryTypeOutsideTheCodePage();
// Every value of the record, read through the wide calls: type and bytes by name.
std::map<std::wstring, std::pair<DWORD, std::string>> RecordValuesW();
// Every file below a folder (wide names, no trailing separator) with its bytes, and every folder
// with an empty text marked by a trailing separator: a whole tree to compare byte for byte.
std::map<std::wstring, std::string> TreeW(const std::wstring& folder);

// Calls `visit` with the path and attributes of each entry of `folder` ("." and ".." left out), in
// the order the system lists them; the entries of folders inside it are the caller's to visit.
void ForEachEntry(const std::wstring& folder,
                  const std::function<void(const std::wstring& path, DWORD attributes)>& visit);
// Makes a folder with its missing parents, by a wide name.
void MakeFoldersW(const std::wstring& path);
// Deletes a tree by its wide name, whatever the attributes; true when it is gone.
bool RemoveTreeW(const std::wstring& path);
void DeleteRecordValue(const std::string& name);
void DeleteRecord();
bool RecordExists();
bool RecordValueExists(const std::string& name);
void CreateRecordSubkey(const std::string& name);

// A fresh, empty folder C:\uninstall-tests\<name>\ (with the trailing separator).
std::string FreshFolder(const std::string& name);
void MakeFolder(const std::string& path);
void MakeFile(const std::string& path, const std::string& content = "data", DWORD attributes = 0);
// `count` small files "file00000.dat" and on in an existing folder (ending with '\'). Under Wine
// they are made from the Linux side, which only saves time: Wine makes each new name in time that
// grows with the folder's size, so 20,000 names would take minutes.
void MakeManyFiles(const std::string& folder, int count);
bool Exists(const std::string& path);
std::string ReadFile(const std::string& path);
// The log file's lines; fails the test where a line is not ended by CR LF.
std::vector<std::string> LogFileLines();
// Deletes a tree whatever its attributes; true when it is gone.
bool RemoveTree(const std::string& path);
void RemoveLogFile();

// Opens a file so that nobody can delete it until the object goes.
class HeldOpen {
 public:
  // `sharing`: what others may still do with it (FILE_SHARE_READ by default; 0 holds it exclusively).
  explicit HeldOpen(const std::string& path, DWORD sharing = FILE_SHARE_READ);
  // By a wide name, which the code page may not hold.
  explicit HeldOpen(const std::wstring& path, DWORD sharing = FILE_SHARE_READ);

 private:
  toolkit::UniqueFile file_;
};

// A folder held open for deletion by this process, as another program might: the first phase, which
// must hold the folder it makes its copy in, cannot hold this one.
class HeldForDeletion {
 public:
  explicit HeldForDeletion(const std::string& folder);
  bool Held() const { return static_cast<bool>(folder_); }

 private:
  toolkit::UniqueFile folder_;
};

}  // namespace staging
