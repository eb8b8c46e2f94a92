#include "data/serial_probe.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "data/caches.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "data/query.h"
#include "data/snapshot.h"
#include "platform/env.h"
#include "platform/text.h"

namespace vek::data {
namespace {

int32_t ProbeOneByOne(const std::string& name, const std::string& base_key, int32_t from) {
  for (int32_t n = from;; ++n) {
    if (Query(name, base_key + std::to_string(n)).empty()) return n;
  }
}

// Query trims the key it is given: the probe keys are this prefix and the number.
std::string_view ProbePrefix(std::string_view base_key) {
  const size_t lead = base_key.find_first_not_of(' ');
  return lead == std::string_view::npos ? std::string_view() : base_key.substr(lead);
}

// The prefix that a list's lines are matched against; false for a base key holding "="
// or CR, whose list no line's key can name.
bool ListPrefix(std::string_view base_key, SerialPrefix& prefix) {
  prefix.text = ProbePrefix(base_key);
  if (prefix.text.find_first_of("=\r") != std::string_view::npos) return false;
  prefix.upper = UpperCase(prefix.text);
  return true;
}

// The databank's content in the version `status` shows, kept as the copy of that version
// (read when no copy is kept yet).
VersionContent KeptVersion(DataState& state, Env& env, const std::string& path, const FileStatus& status) {
  return VersionContent(state.snapshots, true, path, status, [&] { return env.OpenForReading(path)->ReadAll(); });
}

}  // namespace

SerialLines::SerialLines(SerialPassMemos* memos, const std::string& path, std::string_view content,
                         std::string_view base_key, std::shared_ptr<const std::string> shared)
    : content_(content), memo_(&own_) {
  SerialPrefix prefix;
  if (!ListPrefix(base_key, prefix)) return;
  SerialPassMemo& pass = memos != nullptr ? memos->For(path, prefix.upper) : own_;
  const bool same_list = pass.bytes != nullptr;
  // The same buffer, only ever appended to, begins with the same bytes.
  const bool same_start = same_list && content.size() >= pass.covered &&
                          (pass.covered == 0 || pass.bytes->data() == content.data() ||
                           std::memcmp(content.data(), pass.bytes->data(), pass.covered) == 0);
  if (!same_start) {
    // Emptied rather than replaced: the vector keeps its room for the new pass.
    pass.covered = 0;
    pass.first_line.clear();
    pass.far.clear();
  }
  const size_t complete = ScanCompleteLines(content, pass.covered, prefix, pass);
  if (memos != nullptr) {
    const bool views_shared = shared != nullptr && shared->data() == content.data() && shared->size() == content.size();
    if (views_shared) {
      pass.bytes = std::move(shared);
    } else if (pass.bytes == nullptr || pass.bytes->data() != content.data() || complete != pass.covered) {
      pass.bytes = std::make_shared<const std::string>(content.substr(0, complete));
    }
  }
  pass.covered = complete;
  memo_ = &pass;
  if (complete < content.size()) {
    // The last line may still grow, so it stays out of the memo.
    const char* const line_start = content.data() + complete;
    const void* cr = std::memchr(line_start, '\r', content.size() - complete);
    const char* const line_end = cr == nullptr ? content.data() + content.size() : static_cast<const char*>(cr);
    bool blank = false;
    last_serial_ = SerialOfLine(line_start, line_end, prefix, blank);
    if (last_serial_ != 0) last_record_ = LineRecord(complete, blank);
  }
}

LineRecord SerialLines::RecordOf(int32_t n) const {
  const LineRecord found = FirstLineRecord(*memo_, n);
  return found.none() && last_serial_ == n ? last_record_ : found;
}

int32_t SerialLines::FirstFreeFrom(int32_t from) const {
  int32_t n = from;
  const std::vector<LineRecord>& lines = memo_->first_line;
  if (memo_->far.empty()) {
    while (static_cast<size_t>(n) < lines.size() && !lines[n].none() && !lines[n].blank()) ++n;
  }
  while (Used(n)) ++n;
  return n;
}

std::string SerialLines::Value(int32_t n) const {
  const LineRecord record = RecordOf(n);
  if (record.none()) return std::string();
  const size_t start = record.start();
  const size_t line_end = std::min(content_.find('\r', start), content_.size());
  const std::string_view whole = content_.substr(start, line_end - start);
  return Trim(whole.substr(whole.find('=') + 1));
}

void PrepareSerialLists(const std::string& name, const std::vector<std::string>& base_keys) {
  DataState& state = DataModule();
  if (state.IOLogOn || state.CachingOff || name.empty()) return;
  const std::string path = ResolveDatabankPath(name);
  if (path.empty()) return;
  std::vector<SerialPrefix> prefixes;
  for (const std::string& base_key : base_keys) {
    SerialPrefix prefix;
    if (!ListPrefix(base_key, prefix) || state.serial_passes.Find(path, prefix.upper) != nullptr ||
        std::any_of(prefixes.begin(), prefixes.end(),
                    [&](const SerialPrefix& listed) { return listed.upper == prefix.upper; })) {
      continue;
    }
    // Lists beyond the memos' room would only push out the ones made here.
    if (prefixes.size() == SerialPassMemos::kCapacity) break;
    prefixes.push_back(std::move(prefix));
  }
  if (prefixes.empty()) return;
  Env& env = CurrentEnv();
  const FileStatus status = env.Stat(path);
  if (!status.IsOrdinaryFile() || status.size == 0) return;
  const VersionContent content = KeptVersion(state, env, path, status);
  if (content.snapshot() == nullptr) return;
  std::vector<SerialPassMemo*> memos;
  for (const SerialPrefix& prefix : prefixes) memos.push_back(&state.serial_passes.For(path, prefix.upper));
  const size_t complete = ScanCompleteLinesOfLists(content.content(), prefixes, memos);
  for (SerialPassMemo* memo : memos) {
    memo->bytes = content.snapshot()->SharedContent();
    memo->covered = complete;
  }
}

int32_t ProbeFirstFreeSerial(const std::string& name, const std::string& base_key, FileStatus* answered_at,
                             const FileStatus* status_now) {
  if (answered_at != nullptr) *answered_at = FileStatus();
  DataState& state = DataModule();
  if (state.IOLogOn || state.CachingOff || name.empty()) return ProbeOneByOne(name, base_key, 1);
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  const FileStatus status = status_now != nullptr ? *status_now : path.empty() ? FileStatus() : env.Stat(path);
  if (!status.IsOrdinaryFile() || status.size == 0) return ProbeOneByOne(name, base_key, 1);
  const VersionContent content = KeptVersion(state, env, path, status);
  if (content.snapshot() == nullptr) return ProbeOneByOne(name, base_key, 1);
  const StampText stamp = StampOf(status);
  const std::string_view prefix = ProbePrefix(base_key);
  const SerialLines lines(&state.serial_passes, path, content.content(), base_key, content.snapshot()->SharedContent());

  // The cache slots of this file version that the probes below meet, as Query consults
  // them: the write cache first, unless write caching is off.
  int32_t write_serial[4];
  int32_t read_serial[4];
  bool slots_met = false;
  for (int i = 0; i < 4; ++i) {
    write_serial[i] =
        state.WriteCachingOff ? 0 : SerialAnsweredBy(state.WriteCache.Slots[i], path, stamp.view(), prefix);
    read_serial[i] = SerialAnsweredBy(state.ReadCache.Slots[i], path, stamp.view(), prefix);
    slots_met = slots_met || write_serial[i] >= 1 || read_serial[i] >= 1;
  }

  // Each probe answered by the file fills the next read cache slot; only the last three
  // fills stay, and a fill ends the use of the slot it overwrites. The fills are made at
  // the end, in order, the ones overwritten before anything reads them skipped.
  int64_t fills = 0;
  int32_t last_filled[3] = {0, 0, 0};  // the serial of fill k at last_filled[k % 3]
  auto finish = [&](bool same_version) {
    const int64_t kept = std::min<int64_t>(fills, 3);
    SkipReadCacheFills(fills - kept);
    for (int64_t k = fills - kept + 1; k <= fills; ++k) {
      const int32_t n = last_filled[k % 3];
      FillReadCache(path, stamp.view(), base_key + std::to_string(n), lines.Value(n));
    }
    if (same_version && answered_at != nullptr && lines.Used(1)) *answered_at = status;
  };

  int32_t first = 1;
  if (!slots_met) {
    // Every probe up to the first free or blank serial is answered by the file and
    // fills a slot, and only the last three fills stay: skip to the last few probes.
    first = std::max(1, lines.FirstFreeFrom(1) - 3);
    fills = first - 1;
  }
  for (int32_t n = first;; ++n) {
    const KeyValueSlot* hit = nullptr;
    for (int i = 0; slots_met && i < 4 && hit == nullptr; ++i) {
      if (write_serial[i] == n) hit = &state.WriteCache.Slots[i];
    }
    for (int i = 0; slots_met && i < 4 && hit == nullptr; ++i) {
      if (read_serial[i] == n) hit = &state.ReadCache.Slots[i];
    }
    if (hit != nullptr) {
      if (!TrimView(hit->Value).empty()) continue;
      finish(true);
      return n;
    }
    if (lines.Blank(n)) {
      // The probe removes the empty line: let Query do it.
      finish(false);
      Query(name, base_key + std::to_string(n));
      return n;
    }
    ++fills;
    read_serial[ReadCacheSlotAhead(fills)] = 0;
    last_filled[fills % 3] = n;
    if (!lines.Has(n)) {
      finish(true);
      return n;
    }
  }
}

}  // namespace vek::data
