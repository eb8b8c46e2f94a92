#include "file/entry_batch.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>

#include "data/query.h"
#include "file/activity_log.h"
#include "file/entry_queue.h"
#include "file/interface_path.h"
#include "file/module_state.h"
#include "platform/error.h"
#include "platform/lines.h"
#include "platform/path_mapping.h"
#include "platform/text.h"

namespace vek::file {
namespace {

// How much of the queue one Take reads: enough for some thousand ordinary entries, so
// that a long queue is drained in few rewrites while one batch stays small in memory.
constexpr size_t kWindowBytes = 256 * 1024;
// The unit in which the rest of the queue is copied by a rewrite.
constexpr size_t kCopyBytes = 1024 * 1024;

constexpr uint64_t kHashStart = 14695981039346656037ull;

// FNV-1a, continued from `hash` over `bytes`.
uint64_t ExtendHash(uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Does a line begin at `position` of `bytes`? Lines end at CR LF or a lone CR; a lone LF
// belongs to its line.
bool LineStartsAt(std::string_view bytes, size_t position) {
  if (position == 0) return true;
  if (bytes[position - 1] == '\r') return position >= bytes.size() || bytes[position] != '\n';
  return bytes[position - 1] == '\n' && position >= 2 && bytes[position - 2] == '\r';
}

// Offsets of the header lines ("---" at a line start) in `bytes`, after its first byte.
std::vector<size_t> LaterHeaders(std::string_view bytes) {
  std::vector<size_t> headers;
  for (size_t at = bytes.find("---", 1); at != std::string_view::npos; at = bytes.find("---", at + 1)) {
    if (LineStartsAt(bytes, at)) headers.push_back(at);
  }
  return headers;
}

// The text of one entry's bytes: every line but header lines, each ended by CR LF.
std::string EntryText(std::string_view bytes) {
  std::string text;
  LineScanner scanner(bytes);
  std::string_view line;
  while (scanner.Next(line)) {
    if (line.substr(0, 3) == "---") continue;
    text.append(line);
    text += "\r\n";
  }
  return text;
}

// Offsets of header lines that begin in `bytes` after its first `scanned` bytes less
// two (those were looked at before, without what follows them).
void AddHeadersAfter(std::string_view bytes, size_t scanned, int64_t offset, std::vector<int64_t>& found) {
  for (const size_t at : LaterHeaders(bytes)) {
    if (at + 3 > scanned) found.push_back(offset + static_cast<int64_t>(at));
  }
}

constexpr int64_t kDefaultEntryLimit = 1024 * 1024;

uint64_t BootHash(Env& env) { return ExtendHash(kHashStart, env.BootIdentity()); }

}  // namespace

int64_t EntrySizeLimit() {
  const std::string setting = Trim(data::Query("C:\\FileLoc", "Entry Size Limit"));
  char* end = nullptr;
  const long long limit = std::strtoll(setting.c_str(), &end, 10);
  if (setting.empty() || *end != '\0' || limit <= 0) return kDefaultEntryLimit;
  return limit;
}

// One line of fixed length per handled entry: the queue file's device and inode, the
// entry's start and end offsets, the hash of its bytes, a hash of the boot it was written
// in, and a check of the fields (a torn line reads as none).
struct EntryBatch::Record {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t start = 0;
  int64_t end = 0;
  uint64_t hash = kHashStart;
  uint64_t boot = 0;

  uint64_t Check() const {
    uint64_t check = ExtendHash(kHashStart, "entry");
    for (const uint64_t field :
         {device, inode, static_cast<uint64_t>(start), static_cast<uint64_t>(end), hash, boot}) {
      check = ExtendHash(check, std::string_view(reinterpret_cast<const char*>(&field), sizeof field));
    }
    return check;
  }

  std::string Line() const {
    char line[180];
    std::snprintf(line, sizeof line, "entry %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64
                  " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\r\n",
                  device, inode, static_cast<uint64_t>(start), static_cast<uint64_t>(end), hash, boot, Check());
    return line;
  }

  // False for anything but a whole, intact line of a non-empty entry.
  bool Parse(const std::string& line) {
    uint64_t fields[7];
    if (std::sscanf(line.c_str(), "entry %16" SCNx64 " %16" SCNx64 " %16" SCNx64 " %16" SCNx64 " %16" SCNx64
                    " %16" SCNx64 " %16" SCNx64,
                    &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5], &fields[6]) != 7) {
      return false;
    }
    device = fields[0];
    inode = fields[1];
    start = static_cast<int64_t>(fields[2]);
    end = static_cast<int64_t>(fields[3]);
    hash = fields[4];
    boot = fields[5];
    return fields[6] == Check() && start >= 0 && end > start;
  }
};

EntryBatch::EntryBatch(const std::string& path)
    : path_(ResolveInterfacePath(path)), progress_path_(HiddenBeside(path_, ".handled")), limit_(EntrySizeLimit()) {}

EntryBatch::~EntryBatch() {
  try {
    Abandon();
  } catch (const VekError&) {
    // Left behind, it is taken for a leftover and removed by the queue's next rewrite.
  }
}

void EntryBatch::LoadProgress(LockedFile& queue, const FileStatus& status) {
  handled_.clear();
  inherited_count_ = 0;
  cursor_ = 0;
  identity_ = status;
  progress_stale_ = false;
  Env& env = CurrentEnv();
  boot_ = BootHash(env);
  if (!env.Stat(progress_path_).exists) {
    progress_file_.reset();
    return;
  }
  const std::string text = env.OpenForReading(progress_path_)->ReadAll();
  for (size_t at = 0; at < text.size();) {
    const size_t line_end = std::min(text.find('\n', at), text.size());
    // A line left torn by a failed write may run into the next one: the last record
    // on a line is the one that counts.
    const std::string_view line = std::string_view(text).substr(at, line_end - at);
    at = line_end + 1;
    const size_t record_start = line.rfind("entry ");
    Record record;
    if (record_start == std::string_view::npos || !record.Parse(std::string(line.substr(record_start)))) continue;
    if (record.device != status.device || record.inode != status.inode || record.end > status.size) continue;
    // Written before a restart of the machine: its receivers may have lost those entries.
    if (record.boot != boot_) continue;
    const auto next = handled_.lower_bound(record.start);
    if (next != handled_.end() && next->first < record.end) continue;
    if (next != handled_.begin() && std::prev(next)->second > record.start) continue;
    // The same file, and the entry's place still holds the bytes it had.
    uint64_t hash = kHashStart;
    for (int64_t from = record.start; from < record.end; from += kCopyBytes) {
      hash = ExtendHash(hash, queue.ReadAt(from, static_cast<size_t>(std::min<int64_t>(kCopyBytes, record.end - from))));
    }
    if (hash != record.hash) continue;
    handled_[record.start] = record.end;
  }
  inherited_count_ = static_cast<int>(handled_.size());
  // Lines that count for nothing here go before this batch records any.
  progress_stale_ = handled_.empty() && !text.empty();
}

bool EntryBatch::IsHandled(int64_t start) const {
  auto after = handled_.upper_bound(start);
  if (after == handled_.begin()) return false;
  return start < std::prev(after)->second;
}

std::vector<TakenEntry> EntryBatch::Take() {
  Env& env = CurrentEnv();
  if (progress_stale_ || progress_failed_) SaveRecords();
  limit_ = EntrySizeLimit();
  taken_.clear();
  marked_ = 0;
  std::vector<TakenEntry> entries;
  {
    // Under the writers' lock, so that an entry being appended is seen whole or not at all.
    const auto queue = env.LockExistingFile(path_);
    if (!queue) throw VekError(ErrorKind::kFileNotFound, path_);
    const FileStatus status = queue->Status();
    if (!status.IsSameFile(identity_) || (handled_.empty() && cursor_ == 0)) LoadProgress(*queue, status);
    // A window of handled entries only (found in a progress file) is passed over.
    while (entries.empty()) {
      std::vector<TakenEntry> window = ReadWindow(*queue, status.size);
      if (window.empty()) break;
      for (TakenEntry& entry : window) {
        if (!IsHandled(entry.start)) entries.push_back(std::move(entry));
      }
      if (entries.empty()) cursor_ = window.back().end;
    }
  }
  for (const TakenEntry& entry : entries) taken_.emplace_back(entry.start, entry.end);
  return entries;
}

std::vector<TakenEntry> EntryBatch::ReadWindow(LockedFile& queue, int64_t size) {
  std::vector<TakenEntry> entries;
  window_start_ = cursor_;
  window_.clear();
  std::vector<size_t> headers;
  int64_t read_to = window_start_;
  // Reads on until the first entry is whole: its end is the next header or the file's.
  while (read_to < size) {
    const size_t length = static_cast<size_t>(std::min<int64_t>(kWindowBytes, size - read_to));
    const std::string chunk = queue.ReadAt(read_to, length);
    if (chunk.empty()) break;
    window_ += chunk;
    read_to = window_start_ + static_cast<int64_t>(window_.size());
    headers = LaterHeaders(window_);
    // Lines before the file's first header belong to the first entry, as ReadTopEntry
    // reads it.
    if (window_start_ == 0 && window_.compare(0, 3, "---") != 0 && !headers.empty()) {
      headers.erase(headers.begin());
    }
    if (!headers.empty()) break;
    if (static_cast<int64_t>(window_.size()) > limit_) {
      entries.push_back(PassOversized(queue, size));
      return entries;
    }
  }
  if (window_.empty()) return entries;
  if (read_to >= size || headers.empty()) headers.push_back(window_.size());
  size_t start = 0;
  for (const size_t end : headers) {
    TakenEntry entry;
    entry.start = window_start_ + static_cast<int64_t>(start);
    entry.end = window_start_ + static_cast<int64_t>(end);
    entry.oversized = static_cast<int64_t>(end - start) > limit_;
    if (!entry.oversized) entry.text = EntryText(std::string_view(window_).substr(start, end - start));
    entries.push_back(std::move(entry));
    start = end;
  }
  return entries;
}

TakenEntry EntryBatch::PassOversized(LockedFile& queue, int64_t size) {
  TakenEntry entry;
  entry.start = window_start_;
  entry.oversized = true;
  // The last bytes seen stay in front of the next part, so that a header line split
  // between two parts is still found.
  std::string carried = window_.substr(window_.size() - std::min<size_t>(window_.size(), 4));
  int64_t at = window_start_ + static_cast<int64_t>(window_.size());
  window_.clear();
  std::vector<int64_t> headers;
  while (at < size && headers.empty()) {
    const std::string chunk = queue.ReadAt(at, static_cast<size_t>(std::min<int64_t>(kCopyBytes, size - at)));
    if (chunk.empty()) break;
    const std::string bytes = carried + chunk;
    AddHeadersAfter(bytes, carried.size(), at - static_cast<int64_t>(carried.size()), headers);
    carried = bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 4));
    at += static_cast<int64_t>(chunk.size());
  }
  entry.end = headers.empty() ? std::min(at, size) : headers.front();
  // A second pass hashes exactly the entry's bytes, again in parts.
  uint64_t hash = kHashStart;
  for (int64_t from = entry.start; from < entry.end; from += kCopyBytes) {
    hash = ExtendHash(hash, queue.ReadAt(from, static_cast<size_t>(std::min<int64_t>(kCopyBytes, entry.end - from))));
  }
  oversized_hash_ = hash;
  return entry;
}

void EntryBatch::CopyAside(const TakenEntry& entry, const std::string& side_file, const std::string& first_line) {
  Env& env = CurrentEnv();
  const std::string side = ResolveInterfacePath(side_file);
  const auto lock = env.LockFile(side);
  const auto out = env.OpenForAppending(side);
  const auto queue = env.OpenForUpdate(path_);
  out->Append(NewHeaderLine() + "\r\n" + (first_line.empty() ? "" : first_line + "\r\n"));
  bool first = true;
  char last = '\n';
  for (int64_t at = entry.start; at < entry.end; at += kCopyBytes) {
    std::string chunk = queue->ReadAt(at, static_cast<size_t>(std::min<int64_t>(kCopyBytes, entry.end - at)));
    if (chunk.empty()) break;
    if (first && chunk.compare(0, 3, "---") == 0) {
      // The entry's own header line stays behind: the copy has its own.
      LineScanner scanner(chunk);
      std::string_view header;
      scanner.Next(header);
      chunk.erase(0, scanner.position());
    }
    first = false;
    if (chunk.empty()) continue;
    last = chunk.back();
    out->Append(chunk);
  }
  if (last != '\n' && last != '\r') out->Append("\r\n");
  NoteWrite(env, side);
}

int64_t EntryBatch::Waiting() {
  const auto queue = CurrentEnv().LockExistingFile(path_);
  if (!queue) return 0;
  const FileStatus status = queue->Status();
  if (!status.IsSameFile(identity_) || (handled_.empty() && cursor_ == 0)) LoadProgress(*queue, status);
  // Header lines counted as the bytes stream past: `dashes` counts the "-" that begin
  // the current line, -1 once it cannot be a header.
  int64_t headers = 0;
  int dashes = 0;
  bool after_cr = false;
  for (int64_t at = 0; at < status.size; at += kCopyBytes) {
    const std::string chunk = queue->ReadAt(at, static_cast<size_t>(std::min<int64_t>(kCopyBytes, status.size - at)));
    if (chunk.empty()) break;
    for (const char c : chunk) {
      if (after_cr) {
        after_cr = false;
        dashes = 0;
        if (c == '\n') continue;
      }
      if (c == '\r') {
        after_cr = true;
      } else if (dashes >= 0) {
        dashes = c == '-' ? dashes + 1 : -1;
        if (dashes == 3) {
          ++headers;
          dashes = -1;
        }
      }
    }
  }
  // Lines before the first header belong to the first entry; a file without any header
  // is one entry.
  const int64_t entries = headers == 0 && status.size > 0 ? 1 : headers;
  return std::max<int64_t>(0, entries - static_cast<int64_t>(handled_.size()));
}

void EntryBatch::Mark(const TakenEntry& entry) {
  if (marked_ >= taken_.size() || taken_[marked_] != std::make_pair(entry.start, entry.end)) {
    throw VekError(ErrorKind::kInvalidArgument, path_, "an entry was marked out of order or was not taken");
  }
  ++marked_;
  cursor_ = entry.end;
}

void EntryBatch::Handled(const TakenEntry& entry) {
  Mark(entry);
  Record record;
  const int64_t window_end = window_start_ + static_cast<int64_t>(window_.size());
  if (entry.start >= window_start_ && entry.end <= window_end) {
    record.hash = ExtendHash(kHashStart, std::string_view(window_).substr(
                                             static_cast<size_t>(entry.start - window_start_),
                                             static_cast<size_t>(entry.end - entry.start)));
  } else {
    record.hash = oversized_hash_;
  }
  handled_[entry.start] = entry.end;
  record.device = identity_.device;
  record.inode = identity_.inode;
  record.start = entry.start;
  record.end = entry.end;
  record.boot = boot_;
  unsaved_ += record.Line();
  SaveRecords();
}

void EntryBatch::Deferred(const TakenEntry& entry) { Mark(entry); }

void EntryBatch::SaveRecords() {
  Env& env = CurrentEnv();
  try {
    if (progress_stale_) {
      progress_file_.reset();
      if (env.Stat(progress_path_).exists) env.DeleteFile(progress_path_);
      progress_stale_ = false;
    }
    // After a failed write, the file is opened even with nothing to add: no entry is
    // taken before a record of it could be written.
    if (unsaved_.empty() && !progress_failed_) return;
    progress_failed_ = true;
    // Never through a link: both refuse one.
    if (!progress_file_) progress_file_ = env.CreateExclusive(progress_path_);
    if (!progress_file_) progress_file_ = env.OpenForAppending(progress_path_);
    if (!unsaved_.empty()) progress_file_->Append(unsaved_);
  } catch (const VekError& error) {
    throw ErrorAbout(error, path_, "", "no entry is taken until the progress can be recorded in");
  }
  unsaved_.clear();
  progress_failed_ = false;
}

void EntryBatch::RemoveHandled(PendingSyncs& receivers) {
  while (!RemoveHandledStep(receivers, std::numeric_limits<int64_t>::max())) {
  }
}

bool EntryBatch::RemoveHandledStep(PendingSyncs& receivers, int64_t part_bytes) {
  if (handled_.empty()) return true;
  Env& env = CurrentEnv();
  bool synced = false;
  if (!rewrite_) {
    synced = !receivers.empty() || inherited_count_ > 0;
    receivers.SyncAll(env);
    if (inherited_count_ > 0) {
      env.SyncEverything();
      inherited_count_ = 0;
    }
  }
  try {
    {
      const auto queue = env.LockExistingFile(path_);
      if (!queue) throw VekError(ErrorKind::kFileNotFound, path_);
      const FileStatus status = queue->Status();
      const int64_t known_end = rewrite_ ? rewrite_->copied_to : handled_.rbegin()->second;
      if (!status.IsSameFile(identity_) || status.size < known_end) {
        // Another process replaced the queue: what was handled is no longer known to be
        // where it was, so nothing is removed.
        Abandon();
        handled_.clear();
        inherited_count_ = 0;
        cursor_ = 0;
        return true;
      }
      if (!rewrite_) {
        // A long queue waits for the next step: this one waited for the receivers.
        if (synced && KeptBytes(0, status.size) > part_bytes) return false;
        // Created exclusively, never through a link, with the queue's permissions.
        rewrite_ = Rewrite{CreateReplacement(env, path_, ".new"), 0};
      }
      if (KeptBytes(rewrite_->copied_to, status.size) <= part_bytes) {
        // The last part: nothing can be appended before the rename.
        CopyPart(*queue, status.size, std::numeric_limits<int64_t>::max());
        Publish();
        return true;
      }
      CopyPart(*queue, status.size, part_bytes);
    }
    rewrite_->fresh.file->Sync();
    return false;
  } catch (const VekError&) {
    // Nothing of the rewrite stays behind; the queue keeps its entries.
    Abandon();
    throw;
  }
}

int64_t EntryBatch::KeptBytes(int64_t from, int64_t size) const {
  int64_t kept = size - from;
  for (const auto& [start, end] : handled_) kept -= std::max<int64_t>(0, std::min(end, size) - std::max(start, from));
  return kept;
}

void EntryBatch::CopyPart(LockedFile& queue, int64_t size, int64_t part_bytes) {
  int64_t& at = rewrite_->copied_to;
  int64_t left = part_bytes;
  while (at < size && left > 0) {
    const auto next = handled_.upper_bound(at);
    if (next != handled_.begin() && std::prev(next)->second > at) {
      at = std::prev(next)->second;  // a handled entry stays behind
      continue;
    }
    const int64_t to = next == handled_.end() ? size : std::min(size, next->first);
    const int64_t length = std::min({to - at, left, static_cast<int64_t>(kCopyBytes)});
    rewrite_->fresh.file->Append(queue.ReadAt(at, static_cast<size_t>(length)));
    at += length;
    left -= length;
  }
}

void EntryBatch::Publish() {
  Env& env = CurrentEnv();
  const int removed = static_cast<int>(handled_.size());
  // The deferred entries before the cursor stay, at the top of the new file.
  int64_t kept_cursor = cursor_;
  for (const auto& [start, end] : handled_) {
    if (end <= cursor_) kept_cursor -= end - start;
  }
  rewrite_->fresh.file->Sync();
  rewrite_->fresh.file.reset();
  env.RenameFile(rewrite_->fresh.path, path_);
  rewrite_.reset();
  SyncRenamed(env, path_);
  handled_.clear();
  inherited_count_ = 0;
  taken_.clear();
  marked_ = 0;
  // The progress lines name a file that is gone; they are removed so that a later
  // file that happens to reuse the inode cannot match them.
  progress_stale_ = true;
  unsaved_.clear();
  // Only this consumer replaces the queue, so the file at the path is the one renamed.
  identity_ = env.Stat(path_);
  cursor_ = kept_cursor;
  SaveRecords();
  if (FileModule().UseLogOn) {
    WriteUseLog("Deleted " + std::to_string(removed) + " top entries from " + path_);
  }
}

void EntryBatch::Abandon() {
  if (!rewrite_) return;
  const std::string fresh = rewrite_->fresh.path;
  rewrite_.reset();
  Env& env = CurrentEnv();
  if (env.Stat(fresh).exists) env.DeleteFile(fresh);
}

}  // namespace vek::file
