#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/write_durability.h"

// Consuming an interface file a batch at a time, for the one process that owns the
// queue (the board of its incoming file, the relay of its outgoing file). Take reads the
// entries waiting at the top in one pass; the owner handles them in order and marks each
// with Handled; RemoveHandled then removes all of them with one rewrite. Draining a
// queue of n entries so costs a number of rewrites that grows with n / batch, not n.
//
// A consumer killed at any moment repeats at most the one entry it was handling and
// loses none: Handled records, before the next entry is handled, how far the handled
// entries reach in which queue file (its identity and a hash of those bytes) in a small
// progress file beside the queue (hidden: the queue's name with "." in front and
// ".handled" after it). Take skips what that record says was handled in the same file.
// The record is not synced (a sync per entry would cost more than the entry), so it
// names the boot it was written in: after a power failure, the receivers may have lost
// what it says was handled, and Take trusts it only within the same boot. A power
// failure so repeats at most the entries handled since the last RemoveHandled, and
// loses none.
// Writers in other processes may append at any time; nothing else may remove entries.
namespace vek::file {

// One entry of a batch.
struct TakenEntry {
  std::string text;  // as ReadTopEntry gives it: the lines after the header, each ended by CR LF
  int64_t start = 0;  // offset in the queue file of its first byte
  int64_t end = 0;    // offset in the queue file just past the entry
  // Larger than the entry size limit: `text` is empty, and the entry is never held in
  // memory whole; CopyAside moves it to a side file.
  bool oversized = false;
};

// The bound on one entry's size in bytes: "Entry Size Limit" in C:\FileLoc, 1 MB
// (1048576) when it is not set or not a positive number.
int64_t EntrySizeLimit();

class EntryBatch {
 public:
  // `path` is the interface file's name, resolved here.
  explicit EntryBatch(const std::string& path);
  ~EntryBatch();
  EntryBatch(const EntryBatch&) = delete;
  EntryBatch& operator=(const EntryBatch&) = delete;

  const std::string& path() const { return path_; }

  // The whole entries after the handled ones, top first: those that lie within a read
  // window of the file, and always the first one whole. Empty when there are none. A
  // missing file fails with file-not-found. First writes a progress record that could
  // not be written before, and fails as that write does, taking nothing.
  std::vector<TakenEntry> Take();

  // Records that `entry`, the first of the last Take not yet marked, was handled. When
  // the record cannot be written, the entry still counts as handled here and the failure
  // is thrown: the caller handles no further entry of this Take.
  void Handled(const TakenEntry& entry);
  // Appends `entry` to the interface file `side_file` as an entry of its own: a new header
  // line, `first_line` (when not empty) and the entry's lines after its header, copied
  // from the queue in parts.
  void CopyAside(const TakenEntry& entry, const std::string& side_file, const std::string& first_line);

  int64_t limit() const { return limit_; }

  // The entries marked since the last removal (those a restart found included).
  int handled() const { return handled_count_; }

  // The number of entries after the handled ones, read in parts, never the whole file at
  // once. 0 for a missing file.
  int64_t Waiting();

  // Removes every handled entry with one rewrite of the queue under the writers' lock,
  // durable when this returns. First syncs `receivers`, the files the entries were
  // handed to, so that no entry is forgotten here before it is safe there; entries that
  // a killed consumer handled (found in its progress record) went to files unknown here,
  // so then everything written is synced. Nothing to do when none was handled.
  void RemoveHandled(PendingSyncs& receivers);

 private:
  struct Progress;
  // Scans past the window for the end of an oversized first entry.
  TakenEntry PassOversized(LockedFile& queue, int64_t size);
  void LoadProgress(LockedFile& queue, const FileStatus& status);
  void WriteProgress();

  std::string path_;
  std::string progress_path_;
  FileStatus identity_;           // the queue file the handled entries belong to
  int64_t handled_end_ = 0;       // the handled entries are the bytes before this offset
  int handled_count_ = 0;
  int inherited_count_ = 0;       // of those, the ones a progress record brought in
  uint64_t handled_hash_ = 0;     // of the bytes before handled_end_
  std::string window_;            // bytes of the queue read by the last Take
  int64_t window_start_ = 0;      // their offset in the file
  std::unique_ptr<UpdatableFile> progress_file_;
  int64_t limit_;  // read again by every Take, so that a batch kept long sees a change
  bool progress_unsaved_ = false;  // the last progress record could not be written
  // An oversized first entry that reaches past the window: its end, and the hash of the
  // handled bytes with it.
  int64_t oversized_end_ = -1;
  uint64_t oversized_hash_ = 0;
};

}  // namespace vek::file
