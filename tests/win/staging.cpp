/*
 * Sets up the registry record, files and folders that tests need on the real machine, reads them
 * back and clears them away. Writes to the record go through CreateRecordKey, which makes an
 * absent key, while reads go through OpenRecordKey and leave it absent. The text writers add the
 * terminating NUL and hand over to the byte writers. The wide tree functions rest on ForEachEntry:
 * TreeW takes a snapshot with it, and RemoveTreeW deletes by that snapshot.
 */
#include "staging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "links.h"
#include "toolkit/base/Handles.h"

namespace staging {

namespace {

toolkit::UniqueKey CreateRecordKey(const std::string& below = "") {
  std::string path = below.empty() ? std::string(kRecordKey) : std::string(kRecordKey) + "\\" + below;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error("cannot create the install record key");
  return toolkit::UniqueKey(key);
}

// The record's key for reading; none where it is not there.
toolkit::UniqueKey OpenRecordKey() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return toolkit::UniqueKey();
  return toolkit::UniqueKey(key);
}

}  // namespace

void WriteRecordValue(const std::string& name, const std::string& value, DWORD type) {
  // The extra byte is the terminating NUL, which the registry stores as part of the data: "go" is
  // written as 3 bytes.
  WriteRecordBytes(name, std::string(value.c_str(), value.size() + 1), type);
}

void WriteRecordBytes(const std::string& name, const std::string& bytes, DWORD type) {
  // The temporary key lives until the end of the whole statement, so its handle is still open
  // during the call.
  RegSetValueExA(CreateRecordKey().get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()));
}

void WriteRecordValueW(const std::wstring& name, const std::wstring& text, DWORD type) {
  WriteRecordBytesW(name, std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t)),
                    type);
}

void WriteRecordBytesW(const std::wstring& name, const std::string& bytes, DWORD type) {
  RegSetValueExW(CreateRecordKey().get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()));
}

void WriteValuesOfEveryTypeOutsideTheCodePage() {
  WriteRecordValueW(L"DisplayName", L"Tav\u00E9lin \u03A9 \u65E5\u672C \u00C9ditions");
  WriteRecordValueW(L"Name-\u03A9", L"\u03A9mega");
  WriteRecordValueW(L"\u041A\u043E\u043C\u043C\u0435\u043D\u0442", L"%SystemRoot%\\\u0422\u0435\u0441\u0442",
                    REG_EXPAND_SZ);
  WriteRecordBytesW(L"Languages", std::string(reinterpret_cast<const char*>(L"\u03A9\0\u65E5\u672C\0"), 10),
                    REG_MULTI_SZ);
  // The explicit length keeps bytes after a NUL: without it this text would end after 2 bytes, and
  // the blob below, which starts with a NUL, would be empty.
  WriteRecordBytesW(L"EstimatedSize", std::string("\x10\x27\0\0", 4), REG_DWORD);
  WriteRecordBytesW(L"InstallTicks", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), REG_QWORD);
  WriteRecordBytesW(L"Blob", std::string("\0\xFF\x80\x7F", 4), REG_BINARY);
  WriteRecordBytesW(L"Nothing", std::string(), REG_NONE);
  WriteRecordValueW(L"Empty", L"");
}

std::map<std::wstring, std::pair<DWORD, std::string>> RecordValuesW() {
  std::map<std::wstring, std::pair<DWORD, std::string>> values;
  const toolkit::UniqueKey key = OpenRecordKey();
  if (!key) return values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    BYTE data[8192];
    // Both sizes are reset each round because the call replaces capacity with actual length. The
    // loop ends at the first call that fails, so names must stay below 256 characters and data
    // within 8192 bytes.
    DWORD nameSize = 256, dataSize = sizeof data, type = 0;
    if (RegEnumValueW(key.get(), index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    values[std::wstring(name, nameSize)] = {type, std::string(reinterpret_cast<const char*>(data), dataSize)};
  }
  return values;
}

namespace {

void AddTree(const std::wstring& folder, std::map<std::wstring, std::string>& tree) {
  ForEachEntry(folder, [&tree](const std::wstring& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The trailing separator marks a folder and also makes its key a prefix of its contents'
      // keys, so the map sorts each folder before what it holds.
      tree[path + L"\\"] = "";
      AddTree(path, tree);
    } else {
      tree[path] = links::ReadFileW(path);
    }
  });
}

}  // namespace

void ForEachEntry(const std::wstring& folder,
                  const std::function<void(const std::wstring& path, DWORD attributes)>& visit) {
  WIN32_FIND_DATAW entry;
  const toolkit::UniqueFind search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (!search) return;
  do {
    const std::wstring name = entry.cFileName;
    // The search is still open on the folder while `visit` runs, so a caller that wants to delete
    // should collect the paths first, as RemoveTreeW does.
    if (name != L"." && name != L"..") visit(folder + L"\\" + name, entry.dwFileAttributes);
  } while (FindNextFileW(search.get(), &entry));
}

void MakeFoldersW(const std::wstring& path) {
  // The search starts at 3 to skip the root's separator: for "C:\a\b" the loop makes "C:\a" and
  // the call after it makes the whole path. A folder that already exists just makes its call fail,
  // which is harmless.
  for (std::wstring::size_type at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
}

bool RemoveTreeW(const std::wstring& path) {
  const std::wstring trimmed = !path.empty() && path.back() == L'\\' ? path.substr(0, path.size() - 1) : path;
  const std::map<std::wstring, std::string> tree = TreeW(trimmed);
  // Going backwards reaches the contents before their folder, which must be empty to be removed.
  // Attributes are reset first because a read-only entry refuses deletion.
  for (auto entry = tree.rbegin(); entry != tree.rend(); ++entry) {
    SetFileAttributesW(entry->first.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (entry->first.back() == L'\\')
      RemoveDirectoryW(entry->first.c_str());
    else
      DeleteFileW(entry->first.c_str());
  }
  // The snapshot leaves out the top path itself, which may be a folder or a single file, so both
  // calls are tried and the one of the wrong kind fails. Success is judged by absence: a path that
  // never existed also gives true.
  SetFileAttributesW(trimmed.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(trimmed.c_str());
  DeleteFileW(trimmed.c_str());
  return GetFileAttributesW(trimmed.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::map<std::wstring, std::string> TreeW(const std::wstring& folder) {
  std::map<std::wstring, std::string> tree;
  AddTree(!folder.empty() && folder.back() == L'\\' ? folder.substr(0, folder.size() - 1) : folder, tree);
  return tree;
}

void DeleteRecordValue(const std::string& name) {
  const toolkit::UniqueKey key = CreateRecordKey();
  // A value that is not there throws too, so a test cannot go on with a mistaken idea of what it
  // removed.
  if (RegDeleteValueA(key.get(), name.c_str()) != ERROR_SUCCESS) throw std::runtime_error("cannot delete " + name);
}

void DeleteRecord() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRecordKey); }

bool RecordExists() { return static_cast<bool>(OpenRecordKey()); }

bool RecordValueExists(const std::string& name) {
  const toolkit::UniqueKey key = OpenRecordKey();
  // With no buffers given, the query tells only whether the value exists, whatever its type or
  // size.
  return key && RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void CreateRecordSubkey(const std::string& name) { CreateRecordKey(name); }

std::string FreshFolder(const std::string& name) {
  MakeFolder("C:\\uninstall-tests");
  std::string folder = "C:\\uninstall-tests\\" + name;
  RemoveTree(folder);
  MakeFolder(folder);
  return folder + "\\";
}

void MakeFolder(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.pop_back();
  std::string::size_type cut = trimmed.find_last_of('\\');
  // Parents are made first, by recursion. A cut at 2 is the separator of a drive root such as
  // "C:\", where the recursion stops.
  if (cut != std::string::npos && cut > 2) MakeFolder(trimmed.substr(0, cut));
  CreateDirectoryA(trimmed.c_str(), nullptr);
}

void MakeFile(const std::string& path, const std::string& content, DWORD attributes) {
  {
    const toolkit::UniqueFile file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot create " + path);
    DWORD written = 0;
    WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  }
  // Set only after the block above has closed the file, so a read-only file can still be filled.
  // Zero leaves the attributes from creation.
  if (attributes) SetFileAttributesA(path.c_str(), attributes);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadFile(const std::string& path) { return links::ReadFileW(links::Wide(path)); }

std::vector<std::string> LogFileLines() {
  std::string text = ReadFile(kLogFile);
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // This marks the test as failed but lets it continue, and the unfinished line is kept so
      // that comparisons still show it.
      ADD_FAILURE() << "last log line not ended by CR LF: " << text.substr(start);
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool RemoveTree(const std::string& path) { return series::RemoveTree(path); }

void RemoveLogFile() {
  // A test may have put a folder in the log file's place, so both kinds of removal are tried; a
  // folder goes only when empty.
  SetFileAttributesA(kLogFile, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(kLogFile);
  RemoveDirectoryA(kLogFile);
}

void MakeManyFiles(const std::string& folder, int count) {
  char last[32];
  // The last name serves as the sign of completion, 20000 giving "file19999.dat", so `count` must
  // be at least 1.
  std::snprintf(last, sizeof last, "file%05d.dat", count - 1);
  if (links::UnderWine()) {
    // Wine starts a Linux program as it starts a Windows one, in the folder given as the current
    // one; that folder's path must be plain ASCII, so the folder is moved to such a path meanwhile.
    // The program's handle cannot be waited on: its last file tells that it is done.
    const std::string named = folder.substr(0, folder.size() - 1);
    // The process id keeps test programs running at the same time from moving their folders to the
    // same place.
    const std::string aside = "C:\\uninstall-tests\\many-files-" + std::to_string(GetCurrentProcessId());
    if (!MoveFileA(named.c_str(), aside.c_str())) throw std::runtime_error("cannot move " + named);
    // The bound of seq is inclusive, hence one less than `count`. Its %05g gives the same names as
    // %05d below for numbers under a million; from there on it would switch to exponents.
    std::string command = "/bin/sh -c \"seq -f file%05g.dat 0 " + std::to_string(count - 1) + " | xargs touch\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes a writable command line, so the text is copied into a buffer with its
    // own NUL.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, aside.c_str(), &startup,
                       &process)) {
      const links::StartedProcess started(process);
      const std::string lastFile = aside + "\\" + last;
      // The signed difference stays right when the tick count wraps: a deadline of 100 seen from
      // 0xFFFFFFF0 still leaves 116 ms.
      for (DWORD deadline = GetTickCount() + 120000;
           !Exists(lastFile) && static_cast<int>(deadline - GetTickCount()) > 0;)
        Sleep(20);
    }
    // The folder goes back under its own name even after a failed start or a timeout; the check at
    // the end then reports missing files.
    MoveFileA(aside.c_str(), named.c_str());
  } else {
    char name[32];
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof name, "file%05d.dat", i);
      MakeFile(folder + name, "");
    }
  }
  if (!Exists(folder + last)) throw std::runtime_error("cannot make the files in " + folder);
}

HeldOpen::HeldOpen(const std::string& path, DWORD sharing)
    : file_(CreateFileA(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {
  // Thrown at once, since a test whose file is not really held would be testing something else.
  if (!file_) throw std::runtime_error("cannot hold " + path);
}

HeldOpen::HeldOpen(const std::wstring& path, DWORD sharing)
    : file_(CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {
  // The exception's text is narrow and might not be able to hold the name, so it is left out.
  if (!file_) throw std::runtime_error("cannot hold a file with a wide name");
}

HeldForDeletion::HeldForDeletion(const std::string& folder)
    : folder_(CreateFileA(folder.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}

}  // namespace staging
