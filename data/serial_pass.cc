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

// Records a line of the serial as its first line unless one is recorded. Every line
// holds a byte at least, so probing never reaches a serial beyond the content's length:
// such serials go to the map, which a long key cannot inflate.
void RecordLine(SerialPassMemo& memo, int32_t serial, LineRecord record, size_t content_size) {
  const size_t n = static_cast<size_t>(serial);
  if (n <= content_size + 1) {
    // Only the slots up to the serial are filled: the room reserved beyond stays untouched.
    // Serials mostly come in order, one slot further each.
    if (n == memo.first_line.size()) {
      memo.first_line.emplace_back();
    } else if (n > memo.first_line.size()) {
      memo.first_line.resize(n + 1);
    }
    LineRecord& slot = memo.first_line[n];
    if (slot.none()) slot = record;
  } else {
    memo.far.emplace(serial, record);
  }
}

// A fresh pass reserves room for a serial per line of this length, so that a long list
// is recorded without moving what was recorded before; the room beyond the last serial
// is never touched.
constexpr size_t kShortLine = 16;

}  // namespace

int32_t SerialOfLine(const char* p, const char* line_end, const SerialPrefix& prefix, bool& blank) {
  return MatchSerial(p, line_end, prefix, UpperBytes(), blank);
}

LineRecord FirstLineRecord(const SerialPassMemo& memo, int32_t n) {
  LineRecord found = n >= 0 && static_cast<size_t>(n) < memo.first_line.size() ? memo.first_line[n] : LineRecord();
  if (!memo.far.empty()) {
    // A serial once too large for the vector may be in both, once the content grew.
    const auto far = memo.far.find(n);
    if (far != memo.far.end() && (found.none() || far->second.start() < found.start())) found = far->second;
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
  return VisitLines(lines, from, lines.size(), prefix, [&](int32_t serial, LineRecord record) {
    RecordLine(memo, serial, record, content.size());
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
      RecordLine(*memos[i], serial, LineRecord(static_cast<size_t>(start - lines.data()), blank), content.size());
    }
  });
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

    const LineRecord record = FirstLineRecord(*memo, static_cast<int32_t>(n));
    if (record.none()) {
      // Not among the lines gone through: it may still be among those after them.
      if (!FindEntryLine(content.substr(memo->covered), key, found)) return false;
      found.start += memo->covered;
      return true;
    }
    found = EntryLineAt(content, record.start());
    return true;
  }
  return std::nullopt;
}

}  // namespace vek::data
