#include "file/entry_batch.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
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

// One line of fixed length, so that it is always rewritten in place: the queue file's
// device and inode, the end of the handled entries, their number, the hash of the bytes
// before that end, a hash of the boot it was written in, and a check of the fields (a
// torn record reads as none).
struct EntryBatch::Progress {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t end = 0;
  int64_t count = 0;
  uint64_t hash = kHashStart;
  uint64_t boot = 0;

  uint64_t Check() const {
    uint64_t check = kHashStart;
    for (const uint64_t field :
         {device, inode, static_cast<uint64_t>(end), static_cast<uint64_t>(count), hash, boot}) {
      check = ExtendHash(check, std::string_view(reinterpret_cast<const char*>(&field), sizeof field));
    }
    return check;
  }

  std::string Line() const {
    char line[180];
    std::snprintf(line, sizeof line, "handled %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64
                  " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\r\n",
                  device, inode, static_cast<uint64_t>(end), static_cast<uint64_t>(count), hash, boot, Check());
    return line;
  }

  // False for anything but a whole, intact record (one without a boot included).
  bool Parse(const std::string& line) {
    uint64_t fields[7];
    if (std::sscanf(line.c_str(), "handled %16" SCNx64 " %16" SCNx64 " %16" SCNx64 " %16" SCNx64 " %16" SCNx64
                    " %16" SCNx64 " %16" SCNx64,
                    &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5], &fields[6]) != 7) {
      return false;
    }
    device = fields[0];
    inode = fields[1];
    end = static_cast<int64_t>(fields[2]);
    count = static_cast<int64_t>(fields[3]);
    hash = fields[4];
    boot = fields[5];
    return fields[6] == Check() && end >= 0 && count >= 0;
  }
};

EntryBatch::EntryBatch(const std::string& path)
    : path_(ResolveInterfacePath(path)), progress_path_(HiddenBeside(path_, ".handled")), limit_(EntrySizeLimit()) {}

EntryBatch::~EntryBatch() = default;

void EntryBatch::LoadProgress(LockedFile& queue, const FileStatus& status) {
  handled_end_ = 0;
  handled_count_ = 0;
  inherited_count_ = 0;
  handled_hash_ = kHashStart;
  identity_ = status;
  Env& env = CurrentEnv();
  if (!env.Stat(progress_path_).exists) return;
  Progress progress;
  if (!progress.Parse(env.OpenForReading(progress_path_)->ReadAll())) return;
  if (progress.device != status.device || progress.inode != status.inode || progress.end > status.size) return;
  // Written before a restart of the machine: its receivers may have lost those entries.
  if (progress.boot != BootHash(env)) return;
  // The same file, and its top still holds the bytes the handled entries had.
  if (ExtendHash(kHashStart, queue.ReadAt(0, static_cast<size_t>(progress.end))) != progress.hash) return;
  handled_end_ = progress.end;
  handled_count_ = static_cast<int>(progress.count);
  inherited_count_ = handled_count_;
  handled_hash_ = progress.hash;
}

std::vector<TakenEntry> EntryBatch::Take() {
  Env& env = CurrentEnv();
  if (progress_unsaved_) WriteProgress();
  limit_ = EntrySizeLimit();
  std::vector<TakenEntry> entries;
  {
    // Under the writers' lock, so that an entry being appended is seen whole or not at all.
    const auto queue = env.LockExistingFile(path_);
    if (!queue) throw VekError(ErrorKind::kFileNotFound, path_);
    const FileStatus status = queue->Status();
    if (!status.IsSameFile(identity_) || handled_count_ == 0) LoadProgress(*queue, status);
    window_start_ = handled_end_;
    window_.clear();
    std::vector<size_t> headers;
    int64_t read_to = window_start_;
    // Reads on until the first entry is whole: its end is the next header or the file's.
    while (read_to < status.size) {
      const size_t length = static_cast<size_t>(std::min<int64_t>(kWindowBytes, status.size - read_to));
      const std::string chunk = queue->ReadAt(read_to, length);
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
        entries.push_back(PassOversized(*queue, status.size));
        return entries;
      }
    }
    if (read_to >= status.size || headers.empty()) headers.push_back(window_.size());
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
    if (window_.empty()) entries.clear();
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
  uint64_t hash = handled_hash_;
  for (int64_t from = entry.start; from < entry.end; from += kCopyBytes) {
    hash = ExtendHash(hash, queue.ReadAt(from, static_cast<size_t>(std::min<int64_t>(kCopyBytes, entry.end - from))));
  }
  oversized_end_ = entry.end;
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
  if (!status.IsSameFile(identity_) || handled_count_ == 0) LoadProgress(*queue, status);
  // Header lines counted as the bytes stream past: `dashes` counts the "-" that begin
  // the current line, -1 once it cannot be a header.
  int64_t headers = 0;
  int dashes = 0;
  bool after_cr = false;
  for (int64_t at = handled_end_; at < status.size; at += kCopyBytes) {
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
  return headers == 0 && status.size > handled_end_ ? 1 : headers;
}

void EntryBatch::Handled(const TakenEntry& entry) {
  if (entry.start != handled_end_ || entry.end <= handled_end_) {
    throw VekError(ErrorKind::kInvalidArgument, path_, "an entry was marked handled out of order");
  }
  const auto from = static_cast<size_t>(handled_end_ - window_start_);
  const auto to = static_cast<size_t>(entry.end - window_start_);
  if (to <= window_.size()) {
    handled_hash_ = ExtendHash(handled_hash_, std::string_view(window_).substr(from, to - from));
  } else if (entry.end == oversized_end_) {
    handled_hash_ = oversized_hash_;
  } else {
    throw VekError(ErrorKind::kInvalidArgument, path_, "an entry was marked handled that was not taken");
  }
  handled_end_ = entry.end;
  ++handled_count_;
  WriteProgress();
}

void EntryBatch::WriteProgress() {
  Progress progress;
  progress.device = identity_.device;
  progress.inode = identity_.inode;
  progress.end = handled_end_;
  progress.count = handled_count_;
  progress.hash = handled_hash_;
  Env& env = CurrentEnv();
  progress.boot = BootHash(env);
  const std::string line = progress.Line();
  progress_unsaved_ = true;
  try {
    if (!progress_file_) {
      if (auto created = env.CreateExclusive(progress_path_)) {
        created->Append(line);
        progress_unsaved_ = false;
        return;
      }
      progress_file_ = env.OpenForUpdate(progress_path_);
    }
    progress_file_->WriteAt(0, line);
  } catch (const VekError& error) {
    throw ErrorAbout(error, path_, "", "no entry is taken until the progress can be recorded in");
  }
  progress_unsaved_ = false;
}

void EntryBatch::RemoveHandled(PendingSyncs& receivers) {
  if (handled_count_ == 0) return;
  Env& env = CurrentEnv();
  const int removed = handled_count_;
  receivers.SyncAll(env);
  if (inherited_count_ > 0) env.SyncEverything();
  {
    const auto queue = env.LockExistingFile(path_);
    if (!queue) throw VekError(ErrorKind::kFileNotFound, path_);
    const FileStatus status = queue->Status();
    if (!status.IsSameFile(identity_)) {
      // Another process replaced the queue: what was handled is no longer known to be at
      // its top, so nothing is removed.
      handled_count_ = 0;
      inherited_count_ = 0;
      handled_end_ = 0;
      return;
    }
    // Created exclusively, never through a link, with the queue's permissions.
    Replacement fresh = CreateReplacement(env, path_, ".new");
    try {
      for (int64_t at = handled_end_; at < status.size; at += kCopyBytes) {
        fresh.file->Append(queue->ReadAt(at, static_cast<size_t>(std::min<int64_t>(kCopyBytes, status.size - at))));
      }
      fresh.file->Sync();
      fresh.file.reset();
      env.RenameFile(fresh.path, path_);
    } catch (const VekError&) {
      // Nothing of the rewrite stays behind; the queue keeps its entries.
      fresh.file.reset();
      if (env.Stat(fresh.path).exists) env.DeleteFile(fresh.path);
      throw;
    }
    SyncRenamed(env, path_);
    // The record now names a file that is gone; it is cleared so that a later file that
    // happens to reuse the inode cannot match it.
    handled_end_ = 0;
    handled_count_ = 0;
    inherited_count_ = 0;
    handled_hash_ = kHashStart;
    identity_ = FileStatus();
    WriteProgress();
  }
  if (FileModule().UseLogOn) {
    WriteUseLog("Deleted " + std::to_string(removed) + " top entries from " + path_);
  }
}

}  // namespace vek::file
