// What the removal's walk hands each deed to, and asks what is still there. The walk decides what
// is the series' (record values, folders held by identity, links, names, system folders, the
// program file kept for the end); an executor carries out or only predicts each deletion it is
// handed. The deleting executor deletes. The planning executor deletes nothing and changes nothing:
// it opens each thing as the deletion would, predicts whether it would go, and answers the walk's
// later questions as the machine would be after those deletions.
#pragma once

#include <functional>
#include <memory>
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

// What a purge deletes: a plain file, with none of the hidden, system, folder and volume-label
// attributes.
bool PurgeDeletes(DWORD attributes);

// The removal: every deed done.
std::unique_ptr<Executor> MakeDeletingExecutor();

// The plan: each deed predicted, nothing changed.
std::unique_ptr<Executor> MakePlanningExecutor();

}  // namespace removal
