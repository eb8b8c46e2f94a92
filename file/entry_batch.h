#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/write_durability.h"

// Consuming an interface file a batch at a time, for the one process that owns the
// queue (the board of its incoming file, the relay of its outgoing file). Take reads the
// entries waiting at the top in one pass; the owner goes through them in order and marks
// each with Handled, or with Deferred to leave it where it is for a later pass;
// RemoveHandled then removes the handled ones with one rewrite, and the deferred ones
// keep their places, so entries that are deferred are never overtaken by later entries.
// Draining a queue of n entries so costs a number of rewrites that grows with n / batch,
// not n.
//
// A consumer killed at any moment repeats at most the one entry it was handling and
// loses none: Handled records, before the next entry is handled, where the entry lies in
// which queue file (its identity and a hash of the entry's bytes) with a line appended to
// a small progress file beside the queue (hidden: the queue's name with "." in front and
// ".handled" after it). Take skips what that file says was handled in the same queue
// file; deferred entries are not recorded, so they are taken again after a restart. The
// record is not synced (a sync per entry would cost more than the entry), so each line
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

  // The whole entries not handled yet that follow the last one marked (after a removal,
  // the deferred ones), top first: those that lie within a read window of the file, and
  // always the first one whole. Empty when there are none. A missing file fails with
  // file-not-found. First writes progress records that could not be written before, and
  // fails as that write does, taking nothing.
  std::vector<TakenEntry> Take();

  // Records that `entry`, the first of the last Take not yet marked, was handled. When
  // the record cannot be written, the entry still counts as handled here and the failure
  // is thrown: the caller handles no further entry of this Take.
  void Handled(const TakenEntry& entry);
  // Leaves `entry`, the first of the last Take not yet marked, in its place in the queue:
  // this batch's next Take begins after it, and a restarted consumer takes it again.
  void Deferred(const TakenEntry& entry);
  // Appends `entry` to the interface file `side_file` as an entry of its own: a new header
  // line, `first_line` (when not empty) and the entry's lines after its header, copied
  // from the queue in parts.
  void CopyAside(const TakenEntry& entry, const std::string& side_file, const std::string& first_line);

  int64_t limit() const { return limit_; }

  // The entries marked handled since the last removal (those a restart found included).
  int handled() const { return static_cast<int>(handled_.size()); }

  // The number of entries not handled, read in parts, never the whole file at once. 0
  // for a missing file.
  int64_t Waiting();

  // Removes every handled entry with one rewrite of the queue under the writers' lock,
  // durable when this returns. First syncs `receivers`, the files the entries were
  // handed to, so that no entry is forgotten here before it is safe there; entries that
  // a killed consumer handled (found in its progress record) went to files unknown here,
  // so then everything written is synced. Nothing to do when none was handled.
  void RemoveHandled(PendingSyncs& receivers);

  // The same removal in steps, for a consumer that must stay responsive while a long
  // queue is rewritten: the work of a call is bounded by `part_bytes`, not by the
  // queue's length. The first syncs `receivers` (and, when what stays of the queue is no
  // longer than a part, finishes); the replacement then receives what stays `part_bytes`
  // at a time, each part synced, under the writers' lock only while it is copied; the
  // last part is copied, synced and renamed over the queue under the lock, so an entry
  // appended meanwhile goes with it. Returns true once the handled entries are gone (at
  // once when none was handled). Until then no entry is taken or marked; a failure
  // throws and removes the unfinished replacement, and the next call starts afresh.
  bool RemoveHandledStep(PendingSyncs& receivers, int64_t part_bytes);

 private:
  struct Record;
  // A removal under way: the replacement and how far it has copied the queue.
  struct Rewrite {
    Replacement fresh;
    int64_t copied_to = 0;  // offset in the queue before which what stays is copied
  };
  // The bytes of the queue from `from` to `size` that are not handled entries.
  int64_t KeptBytes(int64_t from, int64_t size) const;
  // Copies up to `part_bytes` of what stays of the queue, from the rewrite's offset on.
  void CopyPart(LockedFile& queue, int64_t size, int64_t part_bytes);
  // Renames the complete replacement over the queue and forgets the handled entries.
  void Publish();
  // Drops the replacement under way, if any.
  void Abandon();
  // The entries of one read window from cursor_ on, handled ones included.
  std::vector<TakenEntry> ReadWindow(LockedFile& queue, int64_t size);
  // Scans past the window for the end of an oversized first entry.
  TakenEntry PassOversized(LockedFile& queue, int64_t size);
  bool IsHandled(int64_t start) const;
  // Checks that `entry` is the next one of the last Take to be marked, and passes it.
  void Mark(const TakenEntry& entry);
  void LoadProgress(LockedFile& queue, const FileStatus& status);
  // Empties a stale progress file and appends the lines not written yet.
  void SaveRecords();

  std::string path_;
  std::string progress_path_;
  FileStatus identity_;                // the queue file the handled entries belong to
  // The boot the queue file was taken up in (records name it); a batch never outlives a
  // boot, so it is read once per queue file rather than for every entry.
  uint64_t boot_ = 0;
  std::map<int64_t, int64_t> handled_;  // start -> end of each handled entry in it
  int inherited_count_ = 0;            // of those, the ones a progress file brought in
  int64_t cursor_ = 0;                 // where the next Take begins
  // The offsets of the entries of the last Take, and how many of them are marked.
  std::vector<std::pair<int64_t, int64_t>> taken_;
  size_t marked_ = 0;
  std::string window_;            // bytes of the queue read by the last Take
  int64_t window_start_ = 0;      // their offset in the file
  std::unique_ptr<AppendableFile> progress_file_;
  std::string unsaved_;           // record lines that could not be written yet
  bool progress_failed_ = false;  // the last write of the progress file failed
  // The progress file may hold lines about entries that are no longer handled here (a
  // removed batch's, or another file's): it is emptied before the next line.
  bool progress_stale_ = false;
  int64_t limit_;  // read again by every Take, so that a batch kept long sees a change
  // The hash of the bytes of an oversized first entry that reaches past the window.
  uint64_t oversized_hash_ = 0;
  std::optional<Rewrite> rewrite_;
};

}  // namespace vek::file
