#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/line_format.h"
#include "platform/env.h"

// Parsed copies of recently read databanks. A copy serves reads while the file still
// shows the version it was taken from, so that a key missing from the caches is found
// without reading and scanning the file again. Repeated searches in one copy build an
// index from key to its first line.
namespace vek::data {

// What tells two versions of a file apart: length, modification time, and identity
// (a file replaced by a rename is a new file).
struct FileVersion {
  int64_t size = 0;
  int64_t modified_ns = 0;
  uint64_t device = 0;
  uint64_t inode = 0;

  static FileVersion Of(const FileStatus& status);
  bool operator==(const FileVersion& other) const;
  bool operator!=(const FileVersion& other) const { return !(*this == other); }
};

class DatabankSnapshot {
 public:
  DatabankSnapshot(std::string path, const FileVersion& version, std::string content);

  const std::string& path() const { return path_; }
  const FileVersion& version() const { return version_; }
  const std::string& content() const { return *buffer_; }
  // The buffer that holds content(), for a reader that keeps the bytes beyond this
  // copy's life or a view into them: while it is held, its bytes never move or change.
  // This process's appends to the file may extend it within its room (an append beyond
  // the room, or an overwrite, goes to a buffer of its own), so its bytes up to any
  // length once seen stay as seen.
  std::shared_ptr<const std::string> SharedContent() const { return buffer_; }

  // The first entry line of `key` (trimmed, any letter case). The first searches scan;
  // the next builds the key index that later searches use. A version searched for one
  // or two keys only, such as a large board read at start, is never indexed.
  bool Find(std::string_view key, EntryLine& found);

  // Keep the copy in step with this process's own writes to the file, which now shows
  // version `after`: bytes appended at the end, or bytes overwritten within values.
  void Appended(std::string_view bytes, const FileVersion& after);
  void Overwritten(size_t offset, std::string_view bytes, const FileVersion& after);

 private:
  struct Slot {
    uint64_t hash = 0;
    size_t line_start = 0;
    size_t key_start = 0;
    size_t key_length = 0;
    bool used = false;
  };

  static constexpr int kScansBeforeIndex = 2;

  void BuildIndex();
  void DropIndex();
  void IndexLinesFrom(size_t position);
  void Insert(uint64_t hash, size_t line_start, std::string_view key);
  void Grow();

  std::string path_;
  FileVersion version_;
  std::shared_ptr<std::string> buffer_;
  int searches_ = 0;
  bool indexed_ = false;
  std::vector<Slot> slots_;  // open addressing; size a power of two
  size_t used_slots_ = 0;
};

// A few snapshots, the most recently used first.
class SnapshotStore {
 public:
  static constexpr size_t kCapacity = 4;

  // The snapshot of `path` taken at `version`, or null.
  DatabankSnapshot* Find(const std::string& path, const FileVersion& version);
  // Keeps `content` as the snapshot of `path` at `version`, replacing an older one.
  DatabankSnapshot* Store(const std::string& path, const FileVersion& version, std::string content);
  void Drop(const std::string& path);
  void Clear() { snapshots_.clear(); }

 private:
  std::vector<std::unique_ptr<DatabankSnapshot>> snapshots_;
};

// The content of the databank at `path` in the version that `status` (of an ordinary
// file) shows, for one operation: the kept copy of that version when there is one, else
// what `read` gives, which is kept as that version's copy when its length is the size
// in `status` (content read after the status was taken belongs to that version or a
// later one, and a later one shows another status). With `caching` false nothing is
// looked up or kept.
class VersionContent {
 public:
  VersionContent(SnapshotStore& store, bool caching, const std::string& path, const FileStatus& status,
                 const std::function<std::string()>& read);

  const std::string& content() const { return snapshot_ != nullptr ? snapshot_->content() : unkept_; }
  // The kept copy, or null when the content read was not kept.
  DatabankSnapshot* snapshot() const { return snapshot_; }
  // The first entry line of `key`, through the copy's index when it was kept.
  bool Find(std::string_view key, EntryLine& found);

 private:
  DatabankSnapshot* snapshot_ = nullptr;
  std::string unkept_;
};

}  // namespace vek::data
