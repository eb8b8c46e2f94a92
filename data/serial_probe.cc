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

constexpr int64_t kNoLine = -1;

// A line of the content as a pass sees it: the serial its key names under the prefix
// (0 for none) and its record (offset times 2, plus 1 when the value is blank).
struct SerialLine {
  int32_t n = 0;
  int64_t record = kNoLine;
  size_t end = 0;        // offset of the line's CR, or the content's length
  bool complete = false;  // a byte follows its CR, so appending cannot change the line
};

// Reads the line that begins at `start`. The key is matched from the line's start:
// spaces, the prefix in any letter case, digits without a leading zero, spaces, "=".
SerialLine ParseSerialLine(std::string_view content, size_t start, const std::string& prefixUpper,
                           const std::array<char, 256>& upper) {
  const char* const begin = content.data();
  const char* const end = begin + content.size();
  const char* p = begin + start;
  while (p < end && *p == ' ') ++p;
  int64_t n = 0;
  if (static_cast<size_t>(end - p) > prefixUpper.size()) {
    bool same = true;
    for (size_t i = 0; same && i < prefixUpper.size(); ++i) {
      same = upper[static_cast<unsigned char>(p[i])] == prefixUpper[i];
    }
    if (same) {
      p += prefixUpper.size();
      const char* digits = p;
      while (p < end && *p >= '0' && *p <= '9' && p - digits < 11) n = n * 10 + (*p++ - '0');
      if (p == digits || *digits == '0' || p - digits > 10 || n > INT32_MAX) n = 0;
      while (p < end && *p == ' ') ++p;
      if (p == end || *p != '=') n = 0;
    }
  }
  const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p));
  const char* lineEnd = cr == nullptr ? end : static_cast<const char*>(cr);
  SerialLine line;
  line.end = static_cast<size_t>(lineEnd - begin);
  line.complete = lineEnd + 1 < end;
  if (n >= 1) {
    const char* value = p + 1;
    while (value < lineEnd && *value == ' ') ++value;
    line.n = static_cast<int32_t>(n);
    line.record = static_cast<int64_t>(start) * 2 + (value == lineEnd ? 1 : 0);
  }
  return line;
}

// Records the first line of each serial among the complete lines from `from` on, and
// returns the offset after the last of them.
size_t ScanCompleteLines(std::string_view content, size_t from, const std::string& prefixUpper,
                         SerialPassMemo& memo) {
  const std::array<char, 256>& upper = UpperBytes();
  size_t start = from;
  while (start < content.size()) {
    const SerialLine line = ParseSerialLine(content, start, prefixUpper, upper);
    if (!line.complete) break;
    // Every line holds a byte at least, so probing never reaches a serial beyond the
    // content's length: such serials go to the map, which a long key cannot inflate.
    if (line.n != 0) {
      const size_t n = static_cast<size_t>(line.n);
      if (n <= content.size() + 1) {
        if (n >= memo.firstLine.size()) {
          memo.firstLine.resize(std::max<size_t>(n + 1, memo.firstLine.size() * 2), kNoLine);
        }
        if (memo.firstLine[n] == kNoLine) memo.firstLine[n] = line.record;
      } else {
        memo.far.emplace(line.n, line.record);
      }
    }
    start = line.end + 1;
    if (content[start] == '\n') ++start;
  }
  return start;
}

int32_t ProbeOneByOne(const std::string& name, const std::string& baseKey, int32_t from) {
  for (int32_t n = from;; ++n) {
    if (Query(name, baseKey + std::to_string(n)).empty()) return n;
  }
}

// Query trims the key it is given: the probe keys are this prefix and the number.
std::string_view ProbePrefix(std::string_view baseKey) {
  const size_t lead = baseKey.find_first_not_of(' ');
  return lead == std::string_view::npos ? std::string_view() : baseKey.substr(lead);
}

}  // namespace

SerialLines::SerialLines(SerialPassMemo* memo, const std::string& path, std::string_view content,
                         std::string_view baseKey, std::shared_ptr<const std::string> shared)
    : content_(content), memo_(&own_) {
  const std::string_view prefix = ProbePrefix(baseKey);
  // A prefix holding "=" or CR matches no line's key.
  if (prefix.find_first_of("=\r") != std::string_view::npos) return;
  const std::string prefixUpper = UpperCase(prefix);
  SerialPassMemo& pass = memo != nullptr ? *memo : own_;
  // The same buffer, only ever appended to, begins with the same bytes.
  const bool sameStart = pass.path == path && pass.prefixUpper == prefixUpper && content.size() >= pass.covered &&
                         pass.bytes != nullptr &&
                         (pass.bytes->data() == content.data() ||
                          std::memcmp(content.data(), pass.bytes->data(), pass.covered) == 0);
  if (!sameStart) {
    // Emptied rather than replaced: the vector keeps its room for the new pass.
    pass.path = path;
    pass.prefixUpper = prefixUpper;
    pass.covered = 0;
    pass.firstLine.clear();
    pass.far.clear();
  }
  const size_t complete = ScanCompleteLines(content, pass.covered, prefixUpper, pass);
  if (memo != nullptr) {
    const bool viewsShared = shared != nullptr && shared->data() == content.data() && shared->size() == content.size();
    if (viewsShared) {
      pass.bytes = std::move(shared);
    } else if (pass.bytes == nullptr || pass.bytes->data() != content.data() || complete != pass.covered) {
      pass.bytes = std::make_shared<const std::string>(content.substr(0, complete));
    }
  }
  pass.covered = complete;
  memo_ = &pass;
  if (complete < content.size()) {
    const SerialLine last = ParseSerialLine(content, complete, prefixUpper, UpperBytes());
    lastSerial_ = last.n;
    lastRecord_ = last.record;
  }
}

int64_t SerialLines::RecordOf(int32_t n) const {
  const std::vector<int64_t>& lines = memo_->firstLine;
  int64_t found = n >= 0 && static_cast<size_t>(n) < lines.size() ? lines[n] : kNone;
  if (!memo_->far.empty()) {
    const auto far = memo_->far.find(n);
    if (far != memo_->far.end() && (found == kNone || far->second < found)) found = far->second;
  }
  return found == kNone && lastSerial_ == n ? lastRecord_ : found;
}

int32_t SerialLines::FirstFreeFrom(int32_t from) const {
  int32_t n = from;
  const std::vector<int64_t>& lines = memo_->firstLine;
  if (memo_->far.empty()) {
    while (static_cast<size_t>(n) < lines.size() && lines[n] != kNone && lines[n] % 2 == 0) ++n;
  }
  while (Used(n)) ++n;
  return n;
}

std::string SerialLines::Value(int32_t n) const {
  const int64_t record = RecordOf(n);
  if (record == kNone) return std::string();
  const size_t start = static_cast<size_t>(record / 2);
  const size_t lineEnd = std::min(content_.find('\r', start), content_.size());
  const std::string_view whole = content_.substr(start, lineEnd - start);
  return Trim(whole.substr(whole.find('=') + 1));
}

int32_t ProbeFirstFreeSerial(const std::string& name, const std::string& baseKey, FileStatus* answeredAt) {
  if (answeredAt != nullptr) *answeredAt = FileStatus();
  // The first probe as asked: it reads the file when the caches cannot answer.
  if (Query(name, baseKey + "1").empty()) return 1;
  DataState& state = DataModule();
  if (state.IOLogOn || state.CachingOff) return ProbeOneByOne(name, baseKey, 2);
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  const FileStatus status = env.Stat(path);
  if (!status.IsOrdinaryFile() || status.size == 0) return ProbeOneByOne(name, baseKey, 2);
  const VersionContent content(state.Snapshots, true, path, status,
                               [&] { return env.OpenForReading(path)->ReadAll(); });
  if (content.snapshot() == nullptr) return ProbeOneByOne(name, baseKey, 2);
  const std::string stamp = StampOf(status);
  const std::string_view prefix = ProbePrefix(baseKey);
  const SerialLines lines(&state.SerialPass, path, content.content(), baseKey, content.snapshot()->SharedContent());

  // The cache slots of this file version that the probes below, from serial 2 on, meet.
  int32_t writeSerial[4];
  int32_t readSerial[4];
  bool slotsMet = false;
  for (int i = 0; i < 4; ++i) {
    writeSerial[i] = SerialAnsweredBy(state.WriteCache.Slots[i], path, stamp, prefix);
    readSerial[i] = SerialAnsweredBy(state.ReadCache.Slots[i], path, stamp, prefix);
    slotsMet = slotsMet || writeSerial[i] >= 2 || readSerial[i] >= 2;
  }

  // Each probe answered by the file fills the next read cache slot; only the last three
  // fills stay, and a fill ends the use of the slot it overwrites. The fills are made at
  // the end, in order, the ones overwritten before anything reads them skipped.
  int64_t fills = 0;
  int32_t lastFilled[3] = {0, 0, 0};  // the serial of fill k at lastFilled[k % 3]
  auto finish = [&](bool sameVersion) {
    const int64_t kept = std::min<int64_t>(fills, 3);
    SkipReadCacheFills(fills - kept);
    for (int64_t k = fills - kept + 1; k <= fills; ++k) {
      const int32_t n = lastFilled[k % 3];
      FillReadCache(path, stamp, baseKey + std::to_string(n), lines.Value(n));
    }
    if (sameVersion && answeredAt != nullptr && lines.Used(1)) *answeredAt = status;
  };

  int32_t first = 2;
  if (!slotsMet) {
    // Every probe up to the first free or blank serial is answered by the file and
    // fills a slot, and only the last three fills stay: skip to the last few probes.
    first = std::max(2, lines.FirstFreeFrom(2) - 3);
    fills = first - 2;
  }
  for (int32_t n = first;; ++n) {
    const KeyValueSlot* hit = nullptr;
    for (int i = 0; slotsMet && i < 4 && hit == nullptr; ++i) {
      if (writeSerial[i] == n) hit = &state.WriteCache.Slots[i];
    }
    for (int i = 0; slotsMet && i < 4 && hit == nullptr; ++i) {
      if (readSerial[i] == n) hit = &state.ReadCache.Slots[i];
    }
    if (hit != nullptr) {
      if (!TrimView(hit->Value).empty()) continue;
      finish(true);
      return n;
    }
    if (lines.Blank(n)) {
      // The probe removes the empty line: let Query do it.
      finish(false);
      Query(name, baseKey + std::to_string(n));
      return n;
    }
    ++fills;
    readSerial[ReadCacheSlotAhead(fills)] = 0;
    lastFilled[fills % 3] = n;
    if (!lines.Has(n)) {
      finish(true);
      return n;
    }
  }
}

}  // namespace vek::data
