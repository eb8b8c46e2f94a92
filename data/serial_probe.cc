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

// The serial n whose probe key, trimmed, `key` is: `prefix` (compared with `same`)
// followed by n in decimal without leading zeros; 0 when it is none.
template <typename Same>
int32_t SerialOfKey(std::string_view key, std::string_view prefix, Same same) {
  if (key.size() <= prefix.size() || key.size() - prefix.size() > 10) return 0;
  if (!same(key.substr(0, prefix.size()), prefix)) return 0;
  const std::string_view digits = key.substr(prefix.size());
  if (digits[0] == '0') return 0;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

bool SameExactly(std::string_view a, std::string_view b) { return a == b; }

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

  // One pass: the first line of each serial's key. A line is matched from its start
  // (spaces, the prefix in any letter case, digits, spaces, "=") and left at its first
  // mismatch. A prefix holding "=" or CR matches no line's key.
  constexpr int64_t kNoLine = -1;
  // Per serial: the offset of its first line times 2, plus 1 when its value is blank.
  std::vector<int64_t> firstLine;
  const bool matchable = prefix.find_first_of("=\r") == std::string_view::npos;
  const std::array<char, 256>& upper = UpperBytes();
  const std::string prefixUpper = UpperCase(prefix);
  auto startsWithPrefix = [&](const char* p) {
    for (size_t i = 0; i < prefixUpper.size(); ++i) {
      if (upper[static_cast<unsigned char>(p[i])] != prefixUpper[i]) return false;
    }
    return true;
  };
  const char* const begin = content.data();
  const char* const end = begin + content.size();
  for (const char* line = begin; matchable && line < end;) {
    const char* p = line;
    while (p < end && *p == ' ') ++p;
    int64_t n = 0;
    if (static_cast<size_t>(end - p) > prefix.size() && startsWithPrefix(p)) {
      p += prefix.size();
      const char* digits = p;
      while (p < end && *p >= '0' && *p <= '9' && p - digits < 11) n = n * 10 + (*p++ - '0');
      if (p == digits || *digits == '0' || p - digits > 10 || n > INT32_MAX) n = 0;
      while (p < end && *p == ' ') ++p;
      if (p == end || *p != '=') n = 0;
    }
    const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p));
    const char* lineEnd = cr == nullptr ? end : static_cast<const char*>(cr);
    // Every line holds a byte at least, so serials beyond the content's length are
    // never reached by probing.
    if (n >= 2 && static_cast<size_t>(n) <= content.size() + 1) {
      if (static_cast<size_t>(n) >= firstLine.size()) {
        firstLine.resize(std::max<size_t>(static_cast<size_t>(n) + 1, firstLine.size() * 2), kNoLine);
      }
      if (firstLine[n] == kNoLine) {
        const char* value = p + 1;
        while (value < lineEnd && *value == ' ') ++value;
        const bool blank = value == lineEnd;
        firstLine[n] = (line - begin) * 2 + (blank ? 1 : 0);
      }
    }
    line = lineEnd + 1;
    if (line < end && *line == '\n') ++line;
  }
  auto lineOf = [&](int32_t n) { return static_cast<size_t>(n) < firstLine.size() ? firstLine[n] : kNoLine; };

  // The cache slots of this file version that probes would meet, as Query looks them up.
  auto serialOfSlot = [&](const KeyValueSlot& slot) {
    const std::string_view slotPath = TrimView(slot.DatabankPath);
    if (slotPath.empty() || slotPath.back() == '\\' || slotPath != TrimView(path)) return 0;
    if (TrimView(slot.Stamp) != stamp) return 0;
    return SerialOfKey(TrimView(slot.Key), prefix, SameExactly);
  };
  int32_t writeSerial[4];
  int32_t readSerial[4];
  bool slotsMet = false;
  for (int i = 0; i < 4; ++i) {
    writeSerial[i] = serialOfSlot(state.WriteCache.Slots[i]);
    readSerial[i] = serialOfSlot(state.ReadCache.Slots[i]);
    slotsMet = slotsMet || writeSerial[i] > 0 || readSerial[i] > 0;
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

  for (int32_t n = 2;; ++n) {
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
