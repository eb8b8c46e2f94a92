#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/module_state.h"
#include "platform/env.h"
#include "platform/string_pair.h"

// The five small caches of the databank layer (read, line, write, serial, line count).
// Each slot remembers the FileStamp of the file version it was taken from and matches
// only while the file shows that stamp. Fills go to slots 1, 2, 0, 1, ... of a cache.
// The lookup and fill functions below apply the match and fill rules of each cache;
// their callers check CachingOff and WriteCachingOff.
namespace vek::data {

// A stamp's text held in place, so that taking one on every cached read allocates
// nothing. The text lives as long as the value.
class StampText {
 public:
  std::string_view view() const { return std::string_view(text_, size_); }

 private:
  friend StampText StampOf(const FileStatus& status);
  // The date and time take at most 63 characters, the rest (".", nine digits, "@", the
  // inode, " ", the length) at most 52.
  char text_[128] = {};
  uint8_t size_ = 0;
};

// The file's last-modified time to the nanosecond and its length, e.g.
// "2026-12-12 20:41:06.123456789 1234". Fails with file-not-found for a missing file.
std::string FileStamp(const std::string& path);
// The same text from a status already taken (the file exists).
StampText StampOf(const FileStatus& status);

// Empties every slot of every cache that names `text` as databank or key (compared
// trimmed and upper-cased), and drops the copies of databanks kept for reading, so the
// next read of that key looks at the file. Changes `*text`: it is left upper-cased and
// trimmed.
void Decache(std::string* text);
// Empties every slot and sets every LastSlot to 0.
void DecacheAll();

// Read cache (filled and read by Query). `path` is the resolved path; a slot matches
// when its path, stamp and key, trimmed, equal those given (exact case). Yields the
// slot's value, trimmed, in `*value` (untouched when no slot matches).
bool LookupReadCache(const std::string& path, std::string_view stamp, const std::string& key,
                     std::string* value);
void FillReadCache(const std::string& path, std::string_view stamp, const std::string& key,
                   const std::string& value);

// What the read cache rules give for a run of probes of a serial list, asking the keys
// `prefix` + 1, `prefix` + 2, ... (as Query trims them) in the file version of `stamp`:
// the serial whose probe a slot of the read or write cache answers, 0 for none. A slot
// answers a probe as LookupReadCache matches.
int32_t SerialAnsweredBy(const KeyValueSlot& slot, const std::string& path, std::string_view stamp,
                         std::string_view prefix);
// The read cache slot that the `ahead`-th fill from now goes to (1: the next fill).
int ReadCacheSlotAhead(int64_t ahead);
// Moves the read cache's rotation on as `count` fills would, filling nothing: for fills
// whose slots are filled again before anything reads them.
void SkipReadCacheFills(int64_t count);

// Write cache (filled by Set). Query's lookup uses the read cache's rule; Set's also
// needs the value to match, trimmed, and yields the slot's value in `*slot_value`.
bool LookupWriteCache(const std::string& path, std::string_view stamp, const std::string& key,
                      std::string* value);
bool LookupWriteCacheForValue(const std::string& path, std::string_view stamp, const std::string& key,
                              const std::string& value, std::string* slot_value);
// Whether some slot holds `value` for the key, whatever its stamp (Set asks first and
// takes the file's stamp only then).
bool WriteCacheHoldsValue(const std::string& path, const std::string& key, const std::string& value);
// Keeps the key as passed and the value as Set holds it. Other slots of the same
// databank and key are emptied first, so that two writes within one tick of the
// file clock cannot leave an older value to be found first.
void FillWriteCache(const std::string& path, std::string_view stamp, const std::string& key,
                    const std::string& value);

// Empties the read cache slots of `path` whose key equals `key` in any letter case
// (Set calls it for the key it writes).
void ForgetReadCacheKey(const std::string& path, const std::string& key);

// Serial cache (NextSerial, AppendSerial): name and base key exactly as passed. Each
// lookup below yields the slot's content through its last argument when a slot matches.
bool LookupSerialCache(const std::string& name, std::string_view stamp, const std::string& base_key,
                       int32_t* serial);
void FillSerialCache(const std::string& name, std::string_view stamp, const std::string& base_key,
                     int32_t serial);

// Empties the serial cache slots of the list (name and base key exactly as passed).
void ForgetSerialCache(const std::string& name, const std::string& base_key);

// Line cache (QueryByLineNumber): name exactly as passed.
bool LookupLineCache(const std::string& name, std::string_view stamp, int32_t line_number,
                     StringPair* entry);
void FillLineCache(const std::string& name, std::string_view stamp, int32_t line_number,
                   const StringPair& entry);

// Line-count cache (NumberOfLines, QueryByLineNumber): name exactly as passed.
bool LookupLineCountCache(const std::string& name, std::string_view stamp, int32_t* line_count);
void FillLineCountCache(const std::string& name, std::string_view stamp, int32_t line_count);

}  // namespace vek::data
