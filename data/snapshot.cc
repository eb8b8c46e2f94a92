#include "data/snapshot.h"

#include <algorithm>
#include <cstring>

#include "platform/lines.h"
#include "platform/text.h"

namespace vek::data {
namespace {

// FNV-1a over the upper-cased bytes, so that keys equal in any letter case hash alike.
uint64_t HashKey(std::string_view key) {
  uint64_t hash = 1469598103934665603ULL;
  for (char c : key) {
    hash ^= static_cast<unsigned char>(UpperChar(c));
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace

FileVersion FileVersion::Of(const FileStatus& status) {
  FileVersion version;
  version.size = status.size;
  version.modified_ns = status.modified_ns;
  version.device = status.device;
  version.inode = status.inode;
  return version;
}

bool FileVersion::operator==(const FileVersion& other) const {
  return size == other.size && modified_ns == other.modified_ns && device == other.device &&
         inode == other.inode;
}

DatabankSnapshot::DatabankSnapshot(std::string path, const FileVersion& version, std::string content)
    : path_(std::move(path)), version_(version), buffer_(std::make_shared<std::string>(std::move(content))) {}

bool DatabankSnapshot::Find(std::string_view key, EntryLine& found) {
  if (!indexed_ && ++searches_ <= kScansBeforeIndex) return FindEntryLine((*buffer_), key, found);
  if (!indexed_) BuildIndex();
  const std::string_view wanted = TrimView(key);
  const uint64_t hash = HashKey(wanted);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.used) return false;
    if (slot.hash == hash &&
        EqualNoCase(std::string_view((*buffer_)).substr(slot.key_start, slot.key_length), wanted)) {
      found = EntryLineAt(*buffer_, slot.line_start);
      return true;
    }
  }
}

void DatabankSnapshot::Appended(std::string_view bytes, const FileVersion& after) {
  const size_t from = buffer_->size();
  // The bytes of a buffer that others hold never move: one that would have to grow moves
  // on to a buffer of twice the room, and they keep the old one. Within the room an
  // append writes only beyond every byte they have seen.
  if (buffer_.use_count() > 1 && from + bytes.size() > buffer_->capacity()) {
    auto grown = std::make_shared<std::string>();
    grown->reserve(std::max(2 * buffer_->capacity(), from + bytes.size()));
    grown->append(*buffer_);
    buffer_ = std::move(grown);
  }
  buffer_->append(bytes.data(), bytes.size());
  version_ = after;
  if (!indexed_) return;
  // The new lines begin where the old content ended with a line end.
  size_t position = from;
  if (position > 0 && (*buffer_)[position - 1] == '\r' && position < (*buffer_).size() &&
      (*buffer_)[position] == '\n') {
    ++position;
  } else if (position > 0 && !EndsWithLineEnd(std::string_view((*buffer_)).substr(0, position))) {
    // The old last line grew: its key may have changed.
    DropIndex();
    return;
  }
  IndexLinesFrom(position);
}

void DatabankSnapshot::Overwritten(size_t offset, std::string_view bytes, const FileVersion& after) {
  // Whoever shares the buffer keeps the bytes as they were.
  if (buffer_.use_count() > 1) buffer_ = std::make_shared<std::string>(*buffer_);
  buffer_->replace(offset, bytes.size(), bytes.data(), bytes.size());
  version_ = after;
  // Value bytes leave every key and line start in place; anything else re-indexes.
  if (indexed_ && bytes.find('\r') != std::string_view::npos) DropIndex();
}

void DatabankSnapshot::DropIndex() {
  // The next search builds the index afresh.
  indexed_ = false;
  searches_ = kScansBeforeIndex;
  slots_.clear();
  used_slots_ = 0;
}

void DatabankSnapshot::BuildIndex() {
  indexed_ = true;
  slots_.assign(64, Slot());
  used_slots_ = 0;
  IndexLinesFrom(0);
}

void DatabankSnapshot::IndexLinesFrom(size_t position) {
  const std::string_view all((*buffer_));
  LineScanner scanner(all.substr(position));
  std::string_view line;
  size_t start = 0;
  while (scanner.Next(line, start)) {
    const void* equals = std::memchr(line.data(), '=', line.size());
    if (equals == nullptr) continue;
    const std::string_view key =
        TrimView(line.substr(0, static_cast<const char*>(equals) - line.data()));
    Insert(HashKey(key), position + start, key);
  }
}

void DatabankSnapshot::Insert(uint64_t hash, size_t line_start, std::string_view key) {
  if ((used_slots_ + 1) * 2 > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (!slot.used) {
      slot.used = true;
      slot.hash = hash;
      slot.line_start = line_start;
      slot.key_start = static_cast<size_t>(key.data() - (*buffer_).data());
      slot.key_length = key.size();
      ++used_slots_;
      return;
    }
    // The first line of a key wins.
    if (slot.hash == hash &&
        EqualNoCase(std::string_view((*buffer_)).substr(slot.key_start, slot.key_length), key)) {
      return;
    }
  }
}

void DatabankSnapshot::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.size() * 2, Slot());
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.used) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

DatabankSnapshot* SnapshotStore::Find(const std::string& path, const FileVersion& version) {
  for (size_t i = 0; i < snapshots_.size(); ++i) {
    if (snapshots_[i]->path() != path) continue;
    if (snapshots_[i]->version() != version) return nullptr;
    if (i > 0) {
      auto found = std::move(snapshots_[i]);
      snapshots_.erase(snapshots_.begin() + static_cast<long>(i));
      snapshots_.insert(snapshots_.begin(), std::move(found));
    }
    return snapshots_.front().get();
  }
  return nullptr;
}

DatabankSnapshot* SnapshotStore::Store(const std::string& path, const FileVersion& version,
                                       std::string content) {
  Drop(path);
  if (snapshots_.size() >= kCapacity) snapshots_.pop_back();
  snapshots_.insert(snapshots_.begin(),
                    std::make_unique<DatabankSnapshot>(path, version, std::move(content)));
  return snapshots_.front().get();
}

void SnapshotStore::Drop(const std::string& path) {
  for (size_t i = 0; i < snapshots_.size(); ++i) {
    if (snapshots_[i]->path() == path) {
      snapshots_.erase(snapshots_.begin() + static_cast<long>(i));
      return;
    }
  }
}

VersionContent::VersionContent(SnapshotStore& store, bool caching, const std::string& path,
                               const FileStatus& status, const std::function<std::string()>& read) {
  const FileVersion version = FileVersion::Of(status);
  if (caching) snapshot_ = store.Find(path, version);
  if (snapshot_ != nullptr) return;
  unkept_ = read();
  if (caching && unkept_.size() == static_cast<size_t>(status.size)) {
    snapshot_ = store.Store(path, version, std::move(unkept_));
    unkept_.clear();
  }
}

bool VersionContent::Find(std::string_view key, EntryLine& found) {
  return snapshot_ != nullptr ? snapshot_->Find(key, found) : FindEntryLine(unkept_, key, found);
}

}  // namespace vek::data
