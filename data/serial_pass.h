#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/line_format.h"

// One pass over a databank's lines that records, for a serial list, the first line of
// each serial: the memo a pass leaves behind and the ways later passes and look-ups
// reuse it.
namespace vek::data {

// Where a serial's first line begins and whether its value is blank, in one word: a pass
// over a long list records one per serial.
class LineRecord {
 public:
  // No line.
  constexpr LineRecord() = default;
  LineRecord(size_t start, bool blank) : bits_(static_cast<int64_t>(start) * 2 + (blank ? 1 : 0)) {}

  bool none() const { return bits_ < 0; }
  // Only for a line (not none).
  size_t start() const { return static_cast<size_t>(bits_ >> 1); }
  bool blank() const { return bits_ >= 0 && (bits_ & 1) != 0; }
  bool operator==(const LineRecord& other) const { return bits_ == other.bits_; }
  bool operator!=(const LineRecord& other) const { return bits_ != other.bits_; }

 private:
  int64_t bits_ = -1;
};

// What the last pass over a databank's content learnt about one serial list: the bytes
// it went through, up to the end of the last line known to be complete, and the first
// line of each serial among them. A later pass over content that begins with the same
// bytes (the file was touched, or lines were appended) goes on from there.
struct SerialPassMemo {
  std::string path;
  std::string prefix_upper;  // the probe keys' prefix, upper-cased
  // The bytes gone through are the first `covered` bytes of `bytes`: the buffer of the
  // databank's kept copy where the pass went through that (no copy is made), else a
  // copy of its own. The memo holds the buffer, whose bytes never move while held, so
  // content at the same address is content of that very buffer.
  std::shared_ptr<const std::string> bytes;
  size_t covered = 0;
  // Per serial, its first line. Serials too large for the vector (see the pass) are in
  // `far`.
  std::vector<LineRecord> first_line;
  std::unordered_map<int32_t, LineRecord> far;
};

// The memos of the last passes, one per serial list (databank path and prefix), the most
// recently used first: a process that follows several lists of one databank, as the
// board follows its threads, goes on from each list's own last pass. The least recently
// used memo goes when a new list comes.
class SerialPassMemos {
 public:
  static constexpr size_t kCapacity = 32;

  // The list's memo, made empty when there is none; it is now the most recently used.
  SerialPassMemo& For(const std::string& path, const std::string& prefix_upper);
  // The list's memo, or null; the order of use is left as it is.
  const SerialPassMemo* Find(const std::string& path, const std::string& prefix_upper) const;
  const std::vector<std::unique_ptr<SerialPassMemo>>& memos() const { return memos_; }

 private:
  std::vector<std::unique_ptr<SerialPassMemo>> memos_;
};

// The probe keys' prefix as matched against lines: as given and upper-cased.
struct SerialPrefix {
  std::string_view text;
  std::string upper;
};

// The record of the serial's first line in the memo (none when it has none).
LineRecord FirstLineRecord(const SerialPassMemo& memo, int32_t n);

// Records the first line of each serial among the complete lines from `from` on (a
// byte follows their CR, so appending cannot change them), and returns the offset
// after the last of them.
size_t ScanCompleteLines(std::string_view content, size_t from, const SerialPrefix& prefix, SerialPassMemo& memo);

// ScanCompleteLines from the start of `content` for several lists in one pass: the
// memo of list i records the lines of prefixes[i]. Returns the length of the complete
// lines.
size_t ScanCompleteLinesOfLists(std::string_view content, const std::vector<SerialPrefix>& prefixes,
                                const std::vector<SerialPassMemo*>& memos);

// The length of the complete lines at the start of `content`: up to the last CR that a
// byte follows, and that byte when it is an LF.
size_t CompleteLinesLength(std::string_view content);

// The serial that the line [p, line_end) names under the prefix, 0 for none; `blank`
// tells whether its value is blank. The key is matched from the line's start: spaces,
// the prefix in any letter case, digits without a leading zero, spaces, "=".
int32_t SerialOfLine(const char* p, const char* line_end, const SerialPrefix& prefix, bool& blank);

// The first line of `key` (as Query matches keys) in `content`, the buffer of a kept
// copy of the databank at `path`, as the memo of one of its serial lists tells it: true
// with the line in `found`, or false for none. Null when no memo tells: none went
// through the start of this very buffer, or the key is not one of its lists' serials.
// Lines beyond what the memo went through are searched.
std::optional<bool> FindSerialKey(const SerialPassMemos& memos, const std::string& path, std::string_view content,
                                  std::string_view key, EntryLine& found);

}  // namespace vek::data
