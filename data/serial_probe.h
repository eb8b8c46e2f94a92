#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/serial_pass.h"
#include "platform/env.h"

namespace vek::data {

// The first line of each serial of one list in one version of a databank's content, as
// Query finds a key's first line: the key is the base key without its leading spaces,
// in any letter case, followed by the serial in decimal without leading zeros. Made by
// one pass over the content, which goes on from where the last pass over this list
// (kept in its memo) stopped while the content begins with the bytes that pass went
// through, and from the start otherwise.
// The content must outlive this.
class SerialLines {
 public:
  // `memos` are the module's memos, or null to pass without one (caching off). `shared`,
  // when given, is the buffer of the databank's kept copy that `content` views.
  SerialLines(SerialPassMemos* memos, const std::string& path, std::string_view content, std::string_view base_key,
              std::shared_ptr<const std::string> shared = nullptr);
  SerialLines(const SerialLines&) = delete;
  SerialLines& operator=(const SerialLines&) = delete;

  // The serial's first line exists / exists with a blank value.
  bool Has(int32_t n) const { return !RecordOf(n).none(); }
  bool Blank(int32_t n) const { return RecordOf(n).blank(); }
  // Its Query is not blank.
  bool Used(int32_t n) const { return Has(n) && !Blank(n); }
  // The first serial from `from` on that is not used.
  int32_t FirstFreeFrom(int32_t from) const;
  // The trimmed value of the serial's first line; "" for none.
  std::string Value(int32_t n) const;
  // The offset of the serial's first line in the content; -1 for none.
  int64_t LineStart(int32_t n) const { return Has(n) ? static_cast<int64_t>(RecordOf(n).start()) : -1; }

 private:
  LineRecord RecordOf(int32_t n) const;

  std::string_view content_;
  SerialPassMemo own_;
  const SerialPassMemo* memo_;
  // The last line may still grow, so it stays out of the memo.
  int32_t last_serial_ = 0;
  LineRecord last_record_;
};

// Makes ready, in one pass over the databank, the serial lists of these base keys that
// no pass of this process went through yet, so that the probes of those lists that
// follow go on from there instead of passing over the content once each. Answers,
// caches and the file are left as they are; nothing is done with the I/O log on or
// CachingOff. A failure to read the databank raises VekError.
void PrepareSerialLists(const std::string& name, const std::vector<std::string>& base_keys);

// The first n >= 1 for which Query(name, base_key + n) is empty, asking base_key + 1,
// base_key + 2, ... in turn, as NextSerial probes a serial list. The answer, the read
// cache slots filled and an empty serial line removed are exactly those of that run of
// Query calls, which the file serves as one version: it is read at most once instead
// of being looked at once per call. With the I/O log on (each call logs its line) or
// CachingOff, the calls are made one by one.
//
// `answered_at`, when given, receives the status of the file version for which the
// answer holds when it was found in one version that the probe left unchanged;
// otherwise a status with exists false. `status_now`, when given, is the status of the
// databank that the caller has just taken, so that the probe need not take it again.
int32_t ProbeFirstFreeSerial(const std::string& name, const std::string& base_key,
                             FileStatus* answered_at = nullptr, const FileStatus* status_now = nullptr);

}  // namespace vek::data
