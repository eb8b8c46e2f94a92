#include "data/serial_pass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/text.h"

namespace vek::data {
namespace {

// SerialOfLine with the letter table at hand; the prefix as written, the common case,
// is matched with one memcmp.
inline int32_t MatchSerial(const char* p, const char* line_end, const SerialPrefix& prefix,
                           const std::array<char, 256>& upper, bool& blank) {
  while (p < line_end && *p == ' ') ++p;
  const size_t length = prefix.text.size();
  if (static_cast<size_t>(line_end - p) <= length) return 0;
  // Most lines of a board belong to other threads: their first letter tells.
  if (length != 0 && upper[static_cast<unsigned char>(*p)] != prefix.upper[0]) return 0;
  if (length != 0 && std::memcmp(p, prefix.text.data(), length) != 0) {
    for (size_t i = 1; i < length; ++i) {
      if (upper[static_cast<unsigned char>(p[i])] != prefix.upper[i]) return 0;
    }
  }
  p += length;
  const char* const digits = p;
  int64_t n = 0;
  while (p < line_end && *p >= '0' && *p <= '9' && p - digits < 11) n = n * 10 + (*p++ - '0');
  if (p == digits || *digits == '0' || p - digits > 10 || n > INT32_MAX) return 0;
  while (p < line_end && *p == ' ') ++p;
  if (p == line_end || *p != '=') return 0;
  ++p;
  while (p < line_end && *p == ' ') ++p;
  blank = p == line_end;
  return static_cast<int32_t>(n);
}

// Calls visit(line_start, line_end) for each line of `lines` (complete lines only) that
// begins before `until`, from the line that begins at `from`. Returns where the next
// line begins: at `until` or after it, or at the end.
template <typename Visit>
size_t VisitLineSpans(std::string_view lines, size_t from, size_t until, Visit&& visit) {
  const char* const begin = lines.data();
  const char* const end = begin + lines.size();
  const char* const stop = begin + std::min(until, lines.size());
  const char* start = begin + from;
  while (start < stop) {
    const void* cr = std::memchr(start, '\r', static_cast<size_t>(end - start));
    if (cr == nullptr) break;
    const char* const line_end = static_cast<const char*>(cr);
    visit(start, line_end);
    start = line_end + 1;
    if (start < end && *start == '\n') ++start;
  }
  return static_cast<size_t>(start - begin);
}

// Calls visit(serial, record) for each line that VisitLineSpans visits and that names a
// serial of the prefix.
template <typename Visit>
size_t VisitLines(std::string_view lines, size_t from, size_t until, const SerialPrefix& prefix, Visit&& visit) {
  const std::array<char, 256>& upper = UpperBytes();
  return VisitLineSpans(lines, from, until, [&](const char* start, const char* line_end) {
    bool blank = false;
    const int32_t serial = MatchSerial(start, line_end, prefix, upper, blank);
    if (serial != 0) visit(serial, LineRecord(static_cast<size_t>(start - lines.data()), blank));
  });
}

// Records a line of the serial as its first line, replacing a recorded one that begins
// at `replace_from` or later. Every line holds a byte at least, so probing never reaches
// a serial beyond the content's length: such serials go to the map, which a long key
// cannot inflate.
void RecordLine(SerialPassMemo& memo, int32_t serial, int64_t record, size_t content_size, int64_t replace_from) {
  const size_t n = static_cast<size_t>(serial);
  if (n <= content_size + 1) {
    // Only the slots up to the serial are filled: the room reserved beyond stays untouched.
    // Serials mostly come in order, one slot further each.
    if (n == memo.first_line.size()) {
      memo.first_line.push_back(kNoSerialLine);
    } else if (n > memo.first_line.size()) {
      memo.first_line.resize(n + 1, kNoSerialLine);
    }
    int64_t& slot = memo.first_line[n];
    if (slot == kNoSerialLine || slot / 2 >= replace_from) slot = record;
  } else {
    const auto [it, inserted] = memo.far.emplace(serial, record);
    if (!inserted && it->second / 2 >= replace_from) it->second = record;
  }
}

// A fresh pass reserves room for a serial per line of this length, so that a long list
// is recorded without moving what was recorded before; the room beyond the last serial
// is never touched.
constexpr size_t kShortLine = 16;
constexpr int64_t kNeverReplace = std::numeric_limits<int64_t>::max();

constexpr size_t kBlock = 4096;

// How many bytes a and b share at their start.
size_t CommonPrefix(std::string_view a, std::string_view b) {
  const size_t limit = std::min(a.size(), b.size());
  size_t done = 0;
  while (done + kBlock <= limit && std::memcmp(a.data() + done, b.data() + done, kBlock) == 0) done += kBlock;
  while (done < limit && a[done] == b[done]) ++done;
  return done;
}

// How many bytes a and b share at their end, at most `limit`.
size_t CommonSuffix(std::string_view a, std::string_view b, size_t limit) {
  const char* const a_end = a.data() + a.size();
  const char* const b_end = b.data() + b.size();
  size_t done = 0;
  while (done + kBlock <= limit && std::memcmp(a_end - done - kBlock, b_end - done - kBlock, kBlock) == 0) {
    done += kBlock;
  }
  while (done < limit && a_end[-1 - static_cast<ptrdiff_t>(done)] == b_end[-1 - static_cast<ptrdiff_t>(done)]) ++done;
  return done;
}

}  // namespace

int32_t SerialOfLine(const char* p, const char* line_end, const SerialPrefix& prefix, bool& blank) {
  return MatchSerial(p, line_end, prefix, UpperBytes(), blank);
}

int64_t FirstLineRecord(const SerialPassMemo& memo, int32_t n) {
  int64_t found = n >= 0 && static_cast<size_t>(n) < memo.first_line.size() ? memo.first_line[n] : kNoSerialLine;
  if (!memo.far.empty()) {
    const auto far = memo.far.find(n);
    if (far != memo.far.end() && (found == kNoSerialLine || far->second < found)) found = far->second;
  }
  return found;
}

size_t CompleteLinesLength(std::string_view content) {
  if (content.size() < 2) return 0;
  size_t cr = content.size() - 2;
  while (content[cr] != '\r') {
    if (cr == 0) return 0;
    --cr;
  }
  return cr + (content[cr + 1] == '\n' ? 2 : 1);
}

size_t ScanCompleteLines(std::string_view content, size_t from, const SerialPrefix& prefix, SerialPassMemo& memo) {
  const std::string_view lines = content.substr(0, std::max(from, CompleteLinesLength(content)));
  if (from == 0) memo.first_line.reserve(lines.size() / kShortLine + 1);
  return VisitLines(lines, from, lines.size(), prefix, [&](int32_t serial, int64_t record) {
    RecordLine(memo, serial, record, content.size(), kNeverReplace);
  });
}

size_t ScanCompleteLinesOfLists(std::string_view content, const std::vector<SerialPrefix>& prefixes,
                                const std::vector<SerialPassMemo*>& memos) {
  const std::string_view lines = content.substr(0, CompleteLinesLength(content));
  for (SerialPassMemo* memo : memos) memo->first_line.reserve(lines.size() / kShortLine + 1);
  const std::array<char, 256>& upper = UpperBytes();
  return VisitLineSpans(lines, 0, lines.size(), [&](const char* start, const char* line_end) {
    for (size_t i = 0; i < prefixes.size(); ++i) {
      bool blank = false;
      const int32_t serial = MatchSerial(start, line_end, prefixes[i], upper, blank);
      if (serial == 0) continue;
      RecordLine(*memos[i], serial, LineRecord(static_cast<size_t>(start - lines.data()), blank), content.size(),
                 kNeverReplace);
    }
  });
}

bool ResyncAfterRewrite(std::string_view old, std::string_view fresh, const SerialPrefix& prefix,
                        SerialPassMemo& memo) {
  const size_t same_start = CommonPrefix(old, fresh);
  const size_t same_end = CommonSuffix(old, fresh, std::min(old.size(), fresh.size()) - same_start);
  // The changed lines are looked at on both sides: that must cost less than a fresh pass.
  const size_t changed = (old.size() - same_start - same_end) + (fresh.size() - same_start - same_end);
  if (same_end <= changed) return false;

  // The changed lines begin at the last line start that the shared start decides: after
  // a CR, and after the LF that follows it, both shared.
  size_t from = 0;
  for (size_t cr = same_start > 0 ? same_start - 1 : 0; cr-- > 0;) {
    if (fresh[cr] == '\r') {
      from = cr + 1 + (fresh[cr + 1] == '\n' ? 1 : 0);
      break;
    }
  }
  // They end at the first line start within the shared end, where the old side must
  // begin a line at the same distance from the end too: from there on both sides hold
  // the same lines.
  const size_t tail_from = fresh.size() - same_end;
  std::vector<std::pair<int32_t, int64_t>> fresh_lines;
  const size_t fresh_stop = VisitLines(fresh, from, tail_from, prefix, [&](int32_t serial, int64_t record) {
    fresh_lines.emplace_back(serial, record);
  });
  if (fresh_stop < tail_from) return false;
  const size_t old_stop = fresh_stop + old.size() - fresh.size();

  // A serial whose first line was among the replaced lines loses it.
  std::vector<int32_t> lost;
  const size_t old_reached = VisitLines(old, from, old_stop, prefix, [&](int32_t serial, int64_t record) {
    if (FirstLineRecord(memo, serial) != record) return;
    lost.push_back(serial);
    if (static_cast<size_t>(serial) < memo.first_line.size()) memo.first_line[serial] = kNoSerialLine;
    memo.far.erase(serial);
  });
  if (old_reached != old_stop) return false;

  // The lines of the shared end moved by the change in length.
  const int64_t shift = 2 * (static_cast<int64_t>(fresh.size()) - static_cast<int64_t>(old.size()));
  if (shift != 0) {
    const int64_t moved_from = static_cast<int64_t>(old_stop);
    auto move = [&](int64_t& record) {
      if (record != kNoSerialLine && record / 2 >= moved_from) record += shift;
    };
    for (int64_t& record : memo.first_line) move(record);
    for (auto& entry : memo.far) move(entry.second);
  }

  // The new lines come before the shared end's.
  for (const auto& [serial, record] : fresh_lines) {
    RecordLine(memo, serial, record, fresh.size(), static_cast<int64_t>(fresh_stop));
  }
  // A serial that lost its first line and found none among the new lines may still have
  // one in the shared end, which the memo does not tell.
  for (const int32_t serial : lost) {
    if (FirstLineRecord(memo, serial) == kNoSerialLine) return false;
  }
  return true;
}

SerialPassMemo& SerialPassMemos::For(const std::string& path, const std::string& prefix_upper) {
  auto found = std::find_if(memos_.begin(), memos_.end(), [&](const std::unique_ptr<SerialPassMemo>& memo) {
    return memo->path == path && memo->prefix_upper == prefix_upper;
  });
  std::unique_ptr<SerialPassMemo> memo;
  if (found != memos_.end()) {
    memo = std::move(*found);
    memos_.erase(found);
  } else {
    if (memos_.size() >= kCapacity) memos_.pop_back();
    memo = std::make_unique<SerialPassMemo>();
    memo->path = path;
    memo->prefix_upper = prefix_upper;
  }
  memos_.insert(memos_.begin(), std::move(memo));
  return *memos_.front();
}

const SerialPassMemo* SerialPassMemos::Find(const std::string& path, const std::string& prefix_upper) const {
  for (const std::unique_ptr<SerialPassMemo>& memo : memos_) {
    if (memo->path == path && memo->prefix_upper == prefix_upper) return memo.get();
  }
  return nullptr;
}

std::optional<bool> FindSerialKey(const SerialPassMemos& memos, const std::string& path, std::string_view content,
                                  std::string_view key, EntryLine& found) {
  const std::string_view wanted = TrimView(key);
  const std::array<char, 256>& upper = UpperBytes();
  for (const std::unique_ptr<SerialPassMemo>& memo : memos.memos()) {
    if (memo->bytes == nullptr || memo->bytes->data() != content.data() || memo->covered > content.size() ||
        memo->path != path) {
      continue;
    }
    // The key must be the list's prefix and a serial: digits without a leading zero.
    const std::string& prefix = memo->prefix_upper;
    if (wanted.size() <= prefix.size() || wanted.size() - prefix.size() > 10) continue;
    bool is_prefix = true;
    for (size_t i = 0; i < prefix.size() && is_prefix; ++i) {
      is_prefix = upper[static_cast<unsigned char>(wanted[i])] == prefix[i];
    }
    const std::string_view digits = wanted.substr(prefix.size());
    if (!is_prefix || digits.front() == '0') continue;
    int64_t n = 0;
    for (const char c : digits) n = c >= '0' && c <= '9' && n >= 0 ? n * 10 + (c - '0') : -1;
    if (n < 1 || n > std::numeric_limits<int32_t>::max()) continue;

    const int64_t record = FirstLineRecord(*memo, static_cast<int32_t>(n));
    if (record == kNoSerialLine) {
      // Not among the lines gone through: it may still be among those after them.
      if (!FindEntryLine(content.substr(memo->covered), key, found)) return false;
      found.start += memo->covered;
      return true;
    }
    found = EntryLineAt(content, static_cast<size_t>(record / 2));
    return true;
  }
  return std::nullopt;
}

}  // namespace vek::data
