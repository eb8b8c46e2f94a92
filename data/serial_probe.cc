#include "data/serial_probe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/caches.h"
#include "data/line_format.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "data/query.h"
#include "platform/env.h"
#include "platform/text.h"

namespace vek::data {
namespace {

// The serial n whose probe key, trimmed, `key` is: `prefix` followed by n in decimal
// without leading zeros; 0 when it is none.
int32_t SerialOfKey(std::string_view key, std::string_view prefix) {
  if (key.size() <= prefix.size() || key.size() - prefix.size() > 10) return 0;
  if (key.substr(0, prefix.size()) != prefix) return 0;
  const std::string_view digits = key.substr(prefix.size());
  if (digits[0] == '0') return 0;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

constexpr int64_t kNoLine = -1;

// A line of the content as a probe sees it: the serial its key names under the prefix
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
  if (n >= 2) {
    const char* value = p + 1;
    while (value < lineEnd && *value == ' ') ++value;
    line.n = static_cast<int32_t>(n);
    line.record = static_cast<int64_t>(start) * 2 + (value == lineEnd ? 1 : 0);
  }
  return line;
}

int64_t FirstLineOf(const SerialPassMemo& memo, int32_t n) {
  int64_t found = static_cast<size_t>(n) < memo.firstLine.size() ? memo.firstLine[n] : kNoLine;
  if (memo.far.empty()) return found;
  const auto far = memo.far.find(n);
  if (far != memo.far.end() && (found == kNoLine || far->second < found)) found = far->second;
  return found;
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

}  // namespace

int32_t ProbeFirstFreeSerial(const std::string& name, const std::string& baseKey) {
  // The first probe as asked: it reads the file when the caches cannot answer.
  if (Query(name, baseKey + "1").empty()) return 1;
  DataState& state = DataModule();
  if (state.IOLogOn || state.CachingOff) return ProbeOneByOne(name, baseKey, 2);
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  const FileStatus status = env.Stat(path);
  if (!status.IsOrdinaryFile() || status.size == 0) return ProbeOneByOne(name, baseKey, 2);
  const FileVersion version = FileVersion::Of(status);
  DatabankSnapshot* snapshot = state.Snapshots.Find(path, version);
  if (snapshot == nullptr) {
    std::string content = env.OpenForReading(path)->ReadAll();
    if (content.size() != static_cast<size_t>(status.size)) return ProbeOneByOne(name, baseKey, 2);
    snapshot = state.Snapshots.Store(path, version, std::move(content));
  }
  const std::string stamp = StampOf(status);
  const std::string_view content = snapshot->content();
  // Query trims the key it is given: the probe keys are this prefix and the number.
  const size_t lead = baseKey.find_first_not_of(' ');
  const std::string_view prefix =
      lead == std::string::npos ? std::string_view() : std::string_view(baseKey).substr(lead);

  // One pass: the first line of each serial's key, taken up from where the last pass
  // over the same bytes stopped. A prefix holding "=" or CR matches no line's key.
  const std::string prefixUpper = UpperCase(prefix);
  SerialPassMemo unmatchable;
  SerialPassMemo& memo = prefix.find_first_of("=\r") == std::string_view::npos ? state.SerialPass : unmatchable;
  if (&memo == &state.SerialPass) {
    const bool sameStart = memo.path == path && memo.prefixUpper == prefixUpper &&
                           content.size() >= memo.covered.size() &&
                           std::memcmp(content.data(), memo.covered.data(), memo.covered.size()) == 0;
    if (!sameStart) {
      // Emptied rather than replaced: the buffers keep their room for the new pass.
      memo.path = path;
      memo.prefixUpper = prefixUpper;
      memo.covered.clear();
      memo.firstLine.clear();
      memo.far.clear();
    }
    const size_t from = memo.covered.size();
    const size_t complete = ScanCompleteLines(content, from, prefixUpper, memo);
    memo.covered.append(content.data() + from, complete - from);
  }
  // The last line may still grow, so it stays out of the memo.
  SerialLine last;
  if (&memo == &state.SerialPass && memo.covered.size() < content.size()) {
    last = ParseSerialLine(content, memo.covered.size(), prefixUpper, UpperBytes());
  }
  auto lineOf = [&](int32_t n) {
    const int64_t found = FirstLineOf(memo, n);
    return found == kNoLine && last.n == n ? last.record : found;
  };

  // The cache slots of this file version that probes would meet, as Query looks them up.
  auto serialOfSlot = [&](const KeyValueSlot& slot) {
    const std::string_view slotPath = TrimView(slot.DatabankPath);
    if (slotPath.empty() || slotPath.back() == '\\' || slotPath != TrimView(path)) return 0;
    if (TrimView(slot.Stamp) != stamp) return 0;
    return SerialOfKey(TrimView(slot.Key), prefix);
  };
  int32_t writeSerial[4];
  int32_t readSerial[4];
  // Whether a slot can answer one of the probes below, which start at serial 2.
  bool slotsMet = false;
  for (int i = 0; i < 4; ++i) {
    writeSerial[i] = serialOfSlot(state.WriteCache.Slots[i]);
    readSerial[i] = serialOfSlot(state.ReadCache.Slots[i]);
    slotsMet = slotsMet || writeSerial[i] >= 2 || readSerial[i] >= 2;
  }

  // Each probe answered by the file fills the next read cache slot; only the last
  // three fills stay, and a fill ends the use of the slot it overwrites.
  struct Fill {
    int32_t n = 0;
    int slot = -1;
  };
  Fill fills[3];  // the last three, the next to replace at fills[count]
  size_t count = 0;
  uint8_t lastSlot = state.ReadCache.LastSlot;
  auto valueOf = [&](int32_t n) {
    const int64_t found = lineOf(n);
    if (found == kNoLine) return std::string();
    const size_t start = static_cast<size_t>(found / 2);
    const size_t lineEnd = std::min(content.find('\r', start), content.size());
    const std::string_view whole = content.substr(start, lineEnd - start);
    return Trim(whole.substr(whole.find('=') + 1));
  };
  auto applyFills = [&] {
    for (const Fill& fill : fills) {
      if (fill.slot < 0) continue;
      KeyValueSlot& slot = state.ReadCache.Slots[fill.slot];
      slot.DatabankPath = Trim(path);
      slot.Stamp = stamp;
      slot.Key = Trim(baseKey + std::to_string(fill.n));
      slot.Value = valueOf(fill.n);
    }
    state.ReadCache.LastSlot = lastSlot;
  };

  int32_t first = 2;
  if (!slotsMet) {
    // Every probe up to the first free or blank serial is answered by the file and
    // fills a slot, and only the last three fills stay: skip to the last few probes.
    int32_t stop = 2;
    const std::vector<int64_t>& lines = memo.firstLine;
    if (memo.far.empty()) {
      while (static_cast<size_t>(stop) < lines.size() && lines[stop] != kNoLine && lines[stop] % 2 == 0) ++stop;
    }
    for (;; ++stop) {
      const int64_t found = lineOf(stop);
      if (found == kNoLine || found % 2 == 1) break;
    }
    first = std::max(2, stop - 3);
    lastSlot = static_cast<uint8_t>((lastSlot + first - 2) % 3);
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
      applyFills();
      return n;
    }
    const int64_t found = lineOf(n);
    if (found != kNoLine && found % 2 == 1) {
      // The probe removes the empty line: let Query do it.
      applyFills();
      Query(name, baseKey + std::to_string(n));
      return n;
    }
    lastSlot = lastSlot == 2 ? 0 : static_cast<uint8_t>(lastSlot + 1);
    readSerial[lastSlot] = 0;
    fills[count] = {n, lastSlot};
    count = count == 2 ? 0 : count + 1;
    if (found == kNoLine) {
      applyFills();
      return n;
    }
  }
}

}  // namespace vek::data
