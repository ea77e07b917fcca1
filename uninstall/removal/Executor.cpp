#include "removal/Executor.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <set>

#include "handover/FirstProcess.h"
#include "ownership/FileRules.h"
#include "toolkit/base/Files.h"
#include "toolkit/base/Handles.h"

namespace removal {

bool PurgeDeletes(DWORD attributes) {
  // 0x8 marks a volume label.
  return !(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY | 0x8));
}

namespace {

// Whether a folder holds a folder, hidden ones too, that `counted` counts.
bool HoldsFolderWhere(const std::string& folder, const std::function<bool(const std::string&)>& counted) {
  WIN32_FIND_DATAA entry;
  const toolkit::UniqueFind search(FindFirstFileA((folder + "*").c_str(), &entry));
  if (!search) return false;
  do {
    const std::string name = entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != ".." && counted(name))
      return true;
  } while (FindNextFileA(search.get(), &entry));
  return false;
}

// The final path of whatever a name leads to (a link itself, not where it points), with its
// attributes; empty where nothing is there.
std::wstring FinalPathOfName(const std::wstring& name, DWORD& attributes) {
  const toolkit::UniqueFile handle(
      CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  ownership::FileFacts facts;
  if (!toolkit::IsValid(handle) || !ownership::ReadFileFacts(handle.get(), facts)) return std::wstring();
  attributes = facts.attributes;
  return ownership::FinalPathOf(handle.get());
}

// The files every other process runs from or has loaded (its program and its DLLs), as the system
// names them; where a process's modules cannot be listed, its program file alone.
std::vector<std::wstring> ImagesOfOtherProcesses() {
  std::vector<std::wstring> images;
  const toolkit::UniqueFile processes(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!toolkit::IsValid(processes)) return images;
  PROCESSENTRY32W process = {};
  process.dwSize = sizeof process;
  for (BOOL more = Process32FirstW(processes.get(), &process); more; more = Process32NextW(processes.get(), &process)) {
    const DWORD id = process.th32ProcessID;
    if (id == 0 || id == GetCurrentProcessId()) continue;
    const toolkit::UniqueFile modules(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, id));
    MODULEENTRY32W module = {};
    module.dwSize = sizeof module;
    if (toolkit::IsValid(modules) && Module32FirstW(modules.get(), &module)) {
      do {
        images.emplace_back(module.szExePath);
      } while (Module32NextW(modules.get(), &module));
      continue;
    }
    const toolkit::UniqueHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    std::vector<wchar_t> image(32768);
    DWORD length = static_cast<DWORD>(image.size());
    if (handle && QueryFullProcessImageNameW(handle.get(), 0, image.data(), &length))
      images.emplace_back(image.data(), length);
  }
  return images;
}

// Whether this process could delete the record's values and key.
bool RecordDeletable(const std::string& key) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, DELETE | KEY_SET_VALUE | KEY_QUERY_VALUE, &raw) !=
      ERROR_SUCCESS)
    return false;
  const toolkit::UniqueKey opened(raw);
  return true;
}

// The removal: every deed done, every look asked of the disk.
class DeletingExecutor : public Executor {
 public:
  bool Plans() const override { return false; }

  void ClearIniFileAttributes(const std::string& path) override {
    ownership::SetIniFileAttributes(path, FILE_ATTRIBUTE_ARCHIVE);
  }
  FileFate DeleteRecordFile(const std::string& path, ownership::RecordFile kind) override {
    return ownership::DeleteRecordFile(path, kind) ? FileFate::Deleted : FileFate::Stays;
  }
  bool ListBatch(ownership::HeldFolder& folder, const std::wstring&,
                 std::vector<ownership::ListedEntry>& batch) override {
    return folder.ListBatch(batch);
  }
  bool DeleteEntry(ownership::HeldFolder& folder, const ownership::ListedEntry& entry, bool clearAttributes) override {
    return folder.DeleteEntry(entry.name, (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, clearAttributes);
  }
  bool RemoveFolder(ownership::HeldFolder& folder, bool clearReadOnly) override { return folder.Remove(clearReadOnly); }
  bool DeleteRecord(InstallRecord& record, const std::vector<const char*>& values) override {
    for (const char* value : values) record.DeleteValue(value);
    record.Erase();
    return !record.KeyExists();
  }
  bool WriteRecordBack(InstallRecord& record) override { return record.WriteBack(); }
  void WriteRemoved(InstallRecord& record, const std::vector<std::string>& names) override {
    record.WriteRemoved(names);
  }

  void TakeHandOver() override { handover::TakeHandOver(); }
  bool FirstProcessRunsFrom(const std::wstring& path) override { return handover::FirstProcessRunsFrom(path); }
  void TellFirstProcess(int code) override { handover::TellFirstProcess(code); }
  void WaitForFirstProcessToEnd(unsigned long timeoutMs, const Wait& wait) override {
    handover::WaitForFirstProcessToEnd(timeoutMs, wait);
  }

  bool NameThere(const std::wstring& path) const override {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool FolderThere(const std::string& folder) const override { return toolkit::FolderExists(folder); }
  bool RecordFileThere(const std::string& path, ownership::RecordFile kind) const override {
    return ownership::IsSeriesRecordFile(path, kind);
  }
  // A folder that went cannot be held.
  bool FolderGone(const ownership::HeldFolder&) const override { return false; }
  bool HoldsFolderOtherThan(const ownership::HeldFolder& folder, const std::wstring& name) const override {
    return folder.HoldsFolderOtherThan(name);
  }
  bool HoldsNothingBut(const ownership::HeldFolder& folder, const std::wstring& name) const override {
    return folder.HoldsNothingBut(name);
  }
  std::vector<ownership::ListedEntry> EntriesNow(const ownership::HeldFolder& folder) const override {
    return folder.EntriesNow();
  }
  bool HoldsAFolder(const std::string& folder) const override {
    return HoldsFolderWhere(folder, [](const std::string&) { return true; });
  }
  bool RecordThere(const std::string& key) const override { return InstallRecord(key).Opened(); }
};

// The plan: each deed predicted, nothing changed. It keeps what it predicted gone: the record files
// and folders by their final paths, and for each folder it listed, the names that would stay (the
// failures, never the names that go), so that memory grows with what stays, not with the files.
// This process counts as the first process: the removal it predicts is the one that this start
// would hand over to. The files other processes run from or have loaded are taken as the plan
// starts: the system keeps such a file while it is mapped, however it was opened.
class PlanningExecutor : public Executor {
 public:
  PlanningExecutor();
  bool Plans() const override { return true; }
  void ClearIniFileAttributes(const std::string& path) override;
  FileFate DeleteRecordFile(const std::string& path, ownership::RecordFile kind) override;
  bool ListBatch(ownership::HeldFolder& folder, const std::wstring& kept,
                 std::vector<ownership::ListedEntry>& batch) override;
  bool DeleteEntry(ownership::HeldFolder& folder, const ownership::ListedEntry& entry, bool clearAttributes) override;
  bool RemoveFolder(ownership::HeldFolder& folder, bool clearReadOnly) override;
  bool DeleteRecord(InstallRecord& record, const std::vector<const char*>& values) override;
  bool WriteRecordBack(InstallRecord&) override { return true; }
  void WriteRemoved(InstallRecord&, const std::vector<std::string>&) override {}
  void TakeHandOver() override {}
  bool FirstProcessRunsFrom(const std::wstring& path) override;
  void TellFirstProcess(int) override {}
  void WaitForFirstProcessToEnd(unsigned long, const Wait&) override {}
  bool NameThere(const std::wstring& path) const override;
  bool FolderThere(const std::string& folder) const override;
  bool RecordFileThere(const std::string& path, ownership::RecordFile kind) const override;
  bool FolderGone(const ownership::HeldFolder& folder) const override;
  bool HoldsFolderOtherThan(const ownership::HeldFolder& folder, const std::wstring& name) const override;
  bool HoldsNothingBut(const ownership::HeldFolder& folder, const std::wstring& name) const override;
  std::vector<ownership::ListedEntry> EntriesNow(const ownership::HeldFolder& folder) const override;
  bool HoldsAFolder(const std::string& folder) const override;
  bool RecordThere(const std::string& key) const override;

 private:
  // A folder the plan has listed: what of its plain files would stay.
  struct Listed {
    std::wstring kept;                                       // left by the walk for later: still there
    std::set<std::wstring, ownership::PathTextLess> stayed;  // by name
  };
  bool Gone(const std::wstring& folderFinalPath, const std::wstring& name, DWORD attributes) const;
  ownership::HeldFolder::EntryGone GoneIn(const ownership::HeldFolder& folder) const;
  // By the final path of a file or folder and its attributes.
  bool PathGone(const std::wstring& finalPath, DWORD attributes) const;
  bool KeptGoneAlready(const ownership::HeldFolder& folder, const std::wstring& name) const;
  // Whether another process runs from that file of the folder or has loaded it.
  bool RunningImage(const ownership::HeldFolder& folder, const std::wstring& name) const;

  // By final path, as the file system compares paths.
  std::set<std::wstring, ownership::PathTextLess> goneFiles_;
  std::set<std::wstring, ownership::PathTextLess> goneFolders_;
  std::map<std::wstring, Listed, ownership::PathTextLess> listed_;
  std::wstring listing_;  // the final path of the folder being listed
  Listed listingNow_;
  bool listingOpen_ = false;
  bool iniAttributesCleared_ = false;
  std::string iniFile_;
  bool recordGone_ = false;
  std::multimap<std::wstring, std::wstring, ownership::PathTextLess> runningImages_;  // by file name: the path
};

}  // namespace

PlanningExecutor::PlanningExecutor() {
  for (const std::wstring& image : ImagesOfOtherProcesses()) {
    const std::wstring::size_type cut = image.find_last_of(L"\\/");
    runningImages_.emplace(cut == std::wstring::npos ? image : image.substr(cut + 1), image);
  }
}

// Looked up by the file's name first, so that only a file named as a running image is opened again.
bool PlanningExecutor::RunningImage(const ownership::HeldFolder& folder, const std::wstring& name) const {
  const auto candidates = runningImages_.equal_range(name);
  for (auto candidate = candidates.first; candidate != candidates.second; ++candidate)
    if (ownership::IsSameFile(folder.PathOf(name), candidate->second)) return true;
  return false;
}

bool PlanningExecutor::Gone(const std::wstring& folderFinalPath, const std::wstring& name, DWORD attributes) const {
  const std::wstring path = folderFinalPath + L"\\" + name;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return goneFolders_.count(path) != 0;
  if (goneFiles_.count(path)) return true;
  const auto folder = listed_.find(folderFinalPath);
  if (folder == listed_.end() || !PurgeDeletes(attributes)) return false;
  const Listed& listed = folder->second;
  return !(!listed.kept.empty() && ownership::SamePathText(name, listed.kept)) && !listed.stayed.count(name);
}

ownership::HeldFolder::EntryGone PlanningExecutor::GoneIn(const ownership::HeldFolder& folder) const {
  const std::wstring finalPath = folder.FinalPath();
  return [this, finalPath](const std::wstring& name, DWORD attributes) { return Gone(finalPath, name, attributes); };
}

bool PlanningExecutor::PathGone(const std::wstring& finalPath, DWORD attributes) const {
  const std::wstring::size_type cut = finalPath.find_last_of(L'\\');
  if (finalPath.empty() || cut == std::wstring::npos) return false;
  return Gone(finalPath.substr(0, cut), finalPath.substr(cut + 1), attributes);
}

void PlanningExecutor::ClearIniFileAttributes(const std::string& path) {
  iniFile_ = path;
  iniAttributesCleared_ = ownership::CouldSetIniFileAttributes(path);
}

FileFate PlanningExecutor::DeleteRecordFile(const std::string& path, ownership::RecordFile kind) {
  if (!NameThere(toolkit::Widened(path))) return FileFate::Missing;
  const bool cleared = kind == ownership::RecordFile::IniFile && iniAttributesCleared_ && path == iniFile_;
  if (!ownership::CouldDeleteRecordFile(path, kind, cleared))
    return RecordFileThere(path, kind) ? FileFate::Stays : FileFate::NotTheSeries;
  DWORD attributes = 0;
  goneFiles_.insert(FinalPathOfName(toolkit::Widened(path), attributes));
  return FileFate::Deleted;
}

bool PlanningExecutor::ListBatch(ownership::HeldFolder& folder, const std::wstring& kept,
                                 std::vector<ownership::ListedEntry>& batch) {
  if (!listingOpen_) {
    listing_ = folder.FinalPath();
    listingNow_ = Listed{kept, {}};
    listingOpen_ = true;
  }
  if (!folder.ListBatch(batch)) {
    // What an earlier listing predicted gone stays gone, the entry now kept for later too.
    if (!listingNow_.kept.empty() && KeptGoneAlready(folder, listingNow_.kept)) listingNow_.kept.clear();
    listed_[listing_] = listingNow_;
    listingOpen_ = false;
    return false;
  }
  // What an earlier listing of this folder predicted gone is not there to be met again.
  const std::wstring finalPath = folder.FinalPath();
  batch.erase(std::remove_if(batch.begin(), batch.end(),
                             [&](const ownership::ListedEntry& entry) {
                               return entry.name != L"." && entry.name != L".." &&
                                      Gone(finalPath, entry.name, entry.attributes);
                             }),
              batch.end());
  return true;
}

bool PlanningExecutor::DeleteEntry(ownership::HeldFolder& folder, const ownership::ListedEntry& entry,
                                   bool clearAttributes) {
  // A link goes as a link, whatever runs from where it leads.
  const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool goes = folder.CouldDeleteEntry(entry.name, entry.attributes, clearAttributes) &&
                    (link || !RunningImage(folder, entry.name));
  if (!listingOpen_) {
    // A file deleted alone, outside a listing (the program file, last): gone by its final path.
    if (goes) goneFiles_.insert(folder.FinalPath() + L"\\" + entry.name);
    return goes;
  }
  if (!goes) listingNow_.stayed.insert(entry.name);
  return goes;
}

bool PlanningExecutor::RemoveFolder(ownership::HeldFolder& folder, bool clearReadOnly) {
  if (!folder.CouldRemove(GoneIn(folder), clearReadOnly)) return false;
  goneFolders_.insert(folder.FinalPath());
  return true;
}

bool PlanningExecutor::DeleteRecord(InstallRecord& record, const std::vector<const char*>&) {
  recordGone_ = record.Opened() && RecordDeletable(record.Key());
  return recordGone_;
}

bool PlanningExecutor::FirstProcessRunsFrom(const std::wstring& path) {
  return ownership::IsSameFile(ownership::ModuleFileName(), path);
}

bool PlanningExecutor::NameThere(const std::wstring& path) const {
  DWORD attributes = 0;
  const std::wstring finalPath = FinalPathOfName(path, attributes);
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !PathGone(finalPath, attributes);
}

bool PlanningExecutor::FolderThere(const std::string& folder) const {
  DWORD attributes = 0;
  return toolkit::FolderExists(folder) &&
         !PathGone(FinalPathOfName(toolkit::Widened(folder), attributes), FILE_ATTRIBUTE_DIRECTORY);
}

bool PlanningExecutor::RecordFileThere(const std::string& path, ownership::RecordFile kind) const {
  DWORD attributes = 0;
  return ownership::IsSeriesRecordFile(path, kind) &&
         !PathGone(FinalPathOfName(toolkit::Widened(path), attributes), attributes);
}

bool PlanningExecutor::FolderGone(const ownership::HeldFolder& folder) const {
  return PathGone(folder.FinalPath(), FILE_ATTRIBUTE_DIRECTORY);
}

bool PlanningExecutor::HoldsFolderOtherThan(const ownership::HeldFolder& folder, const std::wstring& name) const {
  return folder.HoldsFolderOtherThan(name, GoneIn(folder));
}

bool PlanningExecutor::HoldsNothingBut(const ownership::HeldFolder& folder, const std::wstring& name) const {
  return !KeptGoneAlready(folder, name) && folder.HoldsNothingBut(name, GoneIn(folder));
}

std::vector<ownership::ListedEntry> PlanningExecutor::EntriesNow(const ownership::HeldFolder& folder) const {
  std::vector<ownership::ListedEntry> entries = folder.EntriesNow();
  const ownership::HeldFolder::EntryGone gone = GoneIn(folder);
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const ownership::ListedEntry& entry) { return gone(entry.name, entry.attributes); }),
                entries.end());
  return entries;
}

// Whether an entry of the folder is there on disk but predicted gone.
bool PlanningExecutor::KeptGoneAlready(const ownership::HeldFolder& folder, const std::wstring& name) const {
  const DWORD attributes = GetFileAttributesW(folder.PathOf(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && Gone(folder.FinalPath(), name, attributes);
}

bool PlanningExecutor::HoldsAFolder(const std::string& folder) const {
  DWORD attributes = 0;
  const std::wstring finalPath = FinalPathOfName(toolkit::Widened(folder), attributes);
  return HoldsFolderWhere(folder, [&](const std::string& name) {
    return !Gone(finalPath, toolkit::Widened(name), FILE_ATTRIBUTE_DIRECTORY);
  });
}

bool PlanningExecutor::RecordThere(const std::string& key) const { return !recordGone_ && InstallRecord(key).Opened(); }

std::unique_ptr<Executor> MakeDeletingExecutor() { return std::make_unique<DeletingExecutor>(); }

std::unique_ptr<Executor> MakePlanningExecutor() { return std::make_unique<PlanningExecutor>(); }

}  // namespace removal
