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

// What the last pass over a databank's content learnt about one serial list: the bytes
// it went through, up to the end of the last line known to be complete, and the first
// line of each serial among them. A later pass over content that begins with the same
// bytes (the file was touched, or lines were appended) goes on from there.
struct SerialPassMemo {
  std::string path;
  std::string prefix_upper;  // the probe keys' prefix, upper-cased
  // The bytes gone through are the first `covered` bytes of `bytes`: the buffer of the
  // databank's kept copy where the pass went through that (no copy is made), else a
  // copy of its own.
  std::shared_ptr<const std::string> bytes;
  size_t covered = 0;
  // Per serial: the offset of its first line times 2, plus 1 when its value is blank;
  // -1 for none. Serials too large for the vector (see the pass) are in `far`.
  std::vector<int64_t> first_line;
  std::unordered_map<int32_t, int64_t> far;
};

constexpr int64_t kNoSerialLine = -1;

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

// The record of the serial's first line in the memo, kNoSerialLine for none.
int64_t FirstLineRecord(const SerialPassMemo& memo, int32_t n);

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

// Brings the memo of the pass over `old` (complete lines) to what a pass over `fresh`
// (complete lines) would record, where `fresh` is a rewrite of `old` that kept a long
// run of bytes at its end, such as a rewrite that changed only an early line: the lines
// of that run are matched by comparing bytes, not line by line. Returns false, with
// the memo left in any state, where a fresh pass is cheaper or needed.
bool ResyncAfterRewrite(std::string_view old, std::string_view fresh, const SerialPrefix& prefix,
                        SerialPassMemo& memo);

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

// A line's record: its offset times 2, plus 1 when its value is blank.
inline int64_t LineRecord(size_t start, bool blank) { return static_cast<int64_t>(start) * 2 + (blank ? 1 : 0); }

}  // namespace vek::data
