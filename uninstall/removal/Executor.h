// What the removal's walk hands each deed to, and asks what is still there. The walk decides what
// is the series' (record values, folders held by identity, links, names, system folders, the
// program file kept for the end); an executor carries out or only predicts each deletion it is
// handed. The deleting executor deletes. The planning executor deletes nothing and changes nothing:
// it opens each thing as the deletion would, predicts whether it would go, and answers the walk's
// later questions as the machine would be after those deletions.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ownership/Ownership.h"
#include "removal/InstallRecord.h"

namespace removal {

// A record file's fate, as the line that names it tells it.
enum class FileFate { Deleted, Stays, NotTheSeries, Missing };

// How the run waits for an object (the first process's end) while its face answers.
using Wait = std::function<void(HANDLE object, unsigned long timeoutMs)>;

class Executor {
 public:
  virtual ~Executor() = default;

  // True for the plan: nothing is deleted, written or handed over.
  virtual bool Plans() const = 0;

  // ---- Deeds.
  // The ini file made archive-only at the run's start, so that the pass can delete a read-only one.
  virtual void ClearIniFileAttributes(const std::string& path) = 0;
  virtual FileFate DeleteRecordFile(const std::string& path, ownership::RecordFile kind) = 0;
  // The listing of a held folder as the walk would meet it; `kept` is the entry the walk leaves for
  // later. Between the first batch and the last (false) the walk hands each deletion to DeleteEntry.
  virtual bool ListBatch(ownership::HeldFolder& folder, const std::wstring& kept,
                         std::vector<ownership::ListedEntry>& batch) = 0;
  virtual bool DeleteEntry(ownership::HeldFolder& folder, const ownership::ListedEntry& entry,
                           bool clearAttributes) = 0;
  // With clearReadOnly the folder's read-only attribute is cleared first (the deleting executor only).
  virtual bool RemoveFolder(ownership::HeldFolder& folder, bool clearReadOnly) = 0;
  // The record's values in their order and the key; false where the key is still there.
  virtual bool DeleteRecord(InstallRecord& record, const std::vector<const char*>& values) = 0;
  virtual bool WriteRecordBack(InstallRecord& record) = 0;
  // The names of the values whose things a run that keeps the record has removed, into the record.
  virtual void WriteRemoved(InstallRecord& record, const std::vector<std::string>& names) = 0;

  // ---- The hand-over with the first process.
  virtual void TakeHandOver() = 0;
  virtual bool FirstProcessRunsFrom(const std::wstring& path) = 0;
  virtual void TellFirstProcess(int code) = 0;
  virtual void WaitForFirstProcessToEnd(unsigned long timeoutMs, const Wait& wait) = 0;

  // ---- What is there, after the deeds so far.
  virtual bool NameThere(const std::wstring& path) const = 0;
  virtual bool FolderThere(const std::string& folder) const = 0;
  virtual bool RecordFileThere(const std::string& path, ownership::RecordFile kind) const = 0;
  // Whether a held folder counts as gone by the deeds so far; never for the removal, where a folder
  // that went cannot be held.
  virtual bool FolderGone(const ownership::HeldFolder& folder) const = 0;
  virtual bool HoldsFolderOtherThan(const ownership::HeldFolder& folder, const std::wstring& name) const = 0;
  virtual bool HoldsNothingBut(const ownership::HeldFolder& folder, const std::wstring& name) const = 0;
  // What a held folder still holds, hidden entries too.
  virtual std::vector<ownership::ListedEntry> EntriesNow(const ownership::HeldFolder& folder) const = 0;
  // Whether a folder holds any folder, hidden ones too (any folder, the series' or not).
  virtual bool HoldsAFolder(const std::string& folder) const = 0;
  virtual bool RecordThere(const std::string& key) const = 0;
};

// The removal: every deed done.
class DeletingExecutor : public Executor {
 public:
  bool Plans() const override { return false; }
  void ClearIniFileAttributes(const std::string& path) override;
  FileFate DeleteRecordFile(const std::string& path, ownership::RecordFile kind) override;
  bool ListBatch(ownership::HeldFolder& folder, const std::wstring& kept,
                 std::vector<ownership::ListedEntry>& batch) override;
  bool DeleteEntry(ownership::HeldFolder& folder, const ownership::ListedEntry& entry, bool clearAttributes) override;
  bool RemoveFolder(ownership::HeldFolder& folder, bool clearReadOnly) override { return folder.Remove(clearReadOnly); }
  bool DeleteRecord(InstallRecord& record, const std::vector<const char*>& values) override;
  bool WriteRecordBack(InstallRecord& record) override { return record.WriteBack(); }
  void WriteRemoved(InstallRecord& record, const std::vector<std::string>& names) override {
    record.WriteRemoved(names);
  }
  void TakeHandOver() override;
  bool FirstProcessRunsFrom(const std::wstring& path) override;
  void TellFirstProcess(int code) override;
  void WaitForFirstProcessToEnd(unsigned long timeoutMs, const Wait& wait) override;
  bool NameThere(const std::wstring& path) const override;
  bool FolderThere(const std::string& folder) const override;
  bool RecordFileThere(const std::string& path, ownership::RecordFile kind) const override;
  bool FolderGone(const ownership::HeldFolder&) const override { return false; }
  bool HoldsFolderOtherThan(const ownership::HeldFolder& folder, const std::wstring& name) const override;
  bool HoldsNothingBut(const ownership::HeldFolder& folder, const std::wstring& name) const override;
  std::vector<ownership::ListedEntry> EntriesNow(const ownership::HeldFolder& folder) const override;
  bool HoldsAFolder(const std::string& folder) const override;
  bool RecordThere(const std::string& key) const override;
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

}  // namespace removal
