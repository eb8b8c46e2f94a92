#include "data/caches.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "data/module_state.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/text.h"

namespace vek::data {
namespace {

// Fills go to the slots 1, 2, 0, 1, ...: the last slot of a cache is never filled, and
// look-ups pass it by.
constexpr int kFilledSlots = 3;

// The slot of the `ahead`-th fill after the one that went to `last`.
uint8_t SlotAhead(uint8_t last, int64_t ahead) { return static_cast<uint8_t>((last + ahead) % kFilledSlots); }

template <typename Slot>
Slot& NextSlot(Cache<Slot>& cache) {
  cache.LastSlot = SlotAhead(cache.LastSlot, 1);
  return cache.Slots[cache.LastSlot];
}

template <typename Slot>
void EmptyAll(Cache<Slot>& cache) {
  for (Slot& slot : cache.Slots) slot = Slot();
  cache.LastSlot = 0;
}

// `path` is trimmed.
bool SamePath(const std::string& slot_path, std::string_view path) {
  const std::string_view trimmed = TrimView(slot_path);
  return !trimmed.empty() && trimmed.back() != '\\' && trimmed == path;
}

// Path, stamp and key a key-value slot is asked for, trimmed once for all the slots.
struct SlotQuestion {
  SlotQuestion(const std::string& path, std::string_view stamp, const std::string& key)
      : path(TrimView(path)), stamp(TrimView(stamp)), key(TrimView(key)) {}
  std::string_view path, stamp, key;
};

bool KeyValueMatches(const KeyValueSlot& slot, const SlotQuestion& question) {
  return SamePath(slot.DatabankPath, question.path) && TrimView(slot.Stamp) == question.stamp &&
         TrimView(slot.Key) == question.key;
}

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

bool HoldsValue(const KeyValueSlot& slot, const std::string& path, const std::string& key,
                const std::string& value) {
  return TrimView(slot.DatabankPath) == TrimView(path) && TrimView(slot.Key) == TrimView(key) &&
         TrimView(slot.Value) == TrimView(value);
}

// Whether the trimmed field equals `text` (already trimmed) in any letter case.
bool Names(const std::string& field, const std::string& text) { return EqualTrimmedNoCase(field, text); }

bool LookupKeyValue(const Cache<KeyValueSlot>& cache, const std::string& path, std::string_view stamp,
                    const std::string& key, std::string* value) {
  const SlotQuestion question(path, stamp, key);
  for (int i = 0; i < kFilledSlots; ++i) {
    const KeyValueSlot& slot = cache.Slots[i];
    if (KeyValueMatches(slot, question)) {
      *value = Trim(slot.Value);
      return true;
    }
  }
  return false;
}

// Empties the slots of `path` whose key equals `key` in any letter case.
void ForgetKey(Cache<KeyValueSlot>& cache, const std::string& path, const std::string& key) {
  for (KeyValueSlot& slot : cache.Slots) {
    if (TrimView(slot.DatabankPath) == TrimView(path) && EqualTrimmedNoCase(slot.Key, key)) slot = KeyValueSlot();
  }
}

// Writes a number in decimal at `out`, with leading zeros up to `width` digits; returns
// the end of what it wrote.
char* PutDigits(char* out, uint64_t value, int width) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count < width) digits[count++] = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

}  // namespace

StampText StampOf(const FileStatus& status) {
  // Readers ask for the stamp of one unchanged file again and again: keep the last.
  static thread_local FileStatus last_status;
  static thread_local StampText last_stamp;
  if (last_stamp.size_ != 0 && status.modified_ns == last_status.modified_ns && status.inode == last_status.inode &&
      status.size == last_status.size) {
    return last_stamp;
  }
  // The local date and time of a second changes rarely between calls: keep the last.
  static thread_local int64_t last_second = -1;
  static thread_local char last_date[64];
  static thread_local int last_date_size = 0;
  int64_t second = status.modified_ns / 1000000000;
  int64_t nanosecond = status.modified_ns % 1000000000;
  if (nanosecond < 0) {
    nanosecond += 1000000000;
    --second;
  }
  if (second != last_second) {
    const LocalDateTime when = LocalDateTimeOfEpoch(second * 1000000000);
    const int written = std::snprintf(last_date, sizeof last_date, "%04d-%02d-%02d %02d:%02d:%02d", when.year,
                                      when.month, when.day, when.hour, when.minute, when.second);
    last_date_size = std::min(std::max(written, 0), static_cast<int>(sizeof last_date) - 1);
    last_second = second;
  }
  // The file's identity belongs to its version: a file replaced by a rename within one
  // tick of the file system's clock, at the same length, is still another version.
  StampText stamp;
  char* end = std::copy(last_date, last_date + last_date_size, stamp.text_);
  *end++ = '.';
  end = PutDigits(end, static_cast<uint64_t>(nanosecond), 9);
  *end++ = '@';
  end = PutDigits(end, status.inode, 1);
  *end++ = ' ';
  end = PutDigits(end, static_cast<uint64_t>(status.size), 1);
  stamp.size_ = static_cast<uint8_t>(end - stamp.text_);
  last_stamp = stamp;
  last_status = status;
  return stamp;
}

std::string FileStamp(const std::string& path) {
  const FileStatus status = CurrentEnv().Stat(path);
  if (!status.exists) throw VekError(ErrorKind::kFileNotFound, path);
  return std::string(StampOf(status).view());
}

void Decache(std::string* text_in_out) {
  *text_in_out = UpperCase(TrimView(*text_in_out));
  const std::string& text = *text_in_out;
  DataState& state = DataModule();
  for (KeyValueSlot& slot : state.ReadCache.Slots) {
    if (Names(slot.DatabankPath, text) || Names(slot.Key, text)) slot = KeyValueSlot();
  }
  for (LineSlot& slot : state.LineCache.Slots) {
    if (Names(slot.DatabankName, text) || Names(slot.Entry.first, text)) slot = LineSlot();
  }
  for (KeyValueSlot& slot : state.WriteCache.Slots) {
    if (Names(slot.DatabankPath, text) || Names(slot.Key, text)) slot = KeyValueSlot();
  }
  for (SerialSlot& slot : state.SerialCache.Slots) {
    if (Names(slot.DatabankName, text) || Names(slot.BaseKey, text)) slot = SerialSlot();
  }
  for (LineCountSlot& slot : state.LineCountCache.Slots) {
    if (Names(slot.DatabankName, text)) slot = LineCountSlot();
  }
  // The key may stand in any databank's copy: the copies go too, so that the next
  // read of it looks at the file, also after a change its stamp does not show.
  state.snapshots.Clear();
}

void DecacheAll() {
  DataState& state = DataModule();
  EmptyAll(state.ReadCache);
  EmptyAll(state.LineCache);
  EmptyAll(state.WriteCache);
  EmptyAll(state.SerialCache);
  EmptyAll(state.LineCountCache);
  state.snapshots.Clear();
}

bool LookupReadCache(const std::string& path, std::string_view stamp, const std::string& key,
                     std::string* value) {
  return LookupKeyValue(DataModule().ReadCache, path, stamp, key, value);
}

void FillReadCache(const std::string& path, std::string_view stamp, const std::string& key,
                   const std::string& value) {
  KeyValueSlot& slot = NextSlot(DataModule().ReadCache);
  slot.DatabankPath = Trim(path);
  slot.Stamp = stamp;
  slot.Key = Trim(key);
  slot.Value = Trim(value);
}

int32_t SerialAnsweredBy(const KeyValueSlot& slot, const std::string& path, std::string_view stamp,
                         std::string_view prefix) {
  if (!SamePath(slot.DatabankPath, TrimView(path)) || TrimView(slot.Stamp) != TrimView(stamp)) return 0;
  return SerialOfKey(TrimView(slot.Key), prefix);
}

int ReadCacheSlotAhead(int64_t ahead) { return SlotAhead(DataModule().ReadCache.LastSlot, ahead); }

void SkipReadCacheFills(int64_t count) {
  Cache<KeyValueSlot>& cache = DataModule().ReadCache;
  cache.LastSlot = SlotAhead(cache.LastSlot, count);
}

bool LookupWriteCache(const std::string& path, std::string_view stamp, const std::string& key,
                      std::string* value) {
  return LookupKeyValue(DataModule().WriteCache, path, stamp, key, value);
}

bool LookupWriteCacheForValue(const std::string& path, std::string_view stamp, const std::string& key,
                              const std::string& value, std::string* slot_value) {
  for (const KeyValueSlot& slot : DataModule().WriteCache.Slots) {
    if (HoldsValue(slot, path, key, value) && TrimView(slot.Stamp) == TrimView(stamp)) {
      *slot_value = Trim(slot.Value);
      return true;
    }
  }
  return false;
}

bool WriteCacheHoldsValue(const std::string& path, const std::string& key, const std::string& value) {
  for (const KeyValueSlot& slot : DataModule().WriteCache.Slots) {
    if (HoldsValue(slot, path, key, value)) return true;
  }
  return false;
}

void FillWriteCache(const std::string& path, std::string_view stamp, const std::string& key,
                    const std::string& value) {
  Cache<KeyValueSlot>& cache = DataModule().WriteCache;
  ForgetKey(cache, path, key);
  KeyValueSlot& slot = NextSlot(cache);
  slot.DatabankPath = Trim(path);
  slot.Stamp = stamp;
  slot.Key = key;
  slot.Value = value;
}

void ForgetReadCacheKey(const std::string& path, const std::string& key) {
  ForgetKey(DataModule().ReadCache, path, key);
}

bool LookupSerialCache(const std::string& name, std::string_view stamp, const std::string& base_key,
                       int32_t* serial) {
  for (const SerialSlot& slot : DataModule().SerialCache.Slots) {
    if (slot.DatabankName == name && slot.Stamp == stamp && slot.BaseKey == base_key) {
      *serial = slot.Serial;
      return true;
    }
  }
  return false;
}

void FillSerialCache(const std::string& name, std::string_view stamp, const std::string& base_key,
                     int32_t serial) {
  SerialSlot& slot = NextSlot(DataModule().SerialCache);
  slot.DatabankName = name;
  slot.Stamp = stamp;
  slot.BaseKey = base_key;
  slot.Serial = serial;
}

void ForgetSerialCache(const std::string& name, const std::string& base_key) {
  for (SerialSlot& slot : DataModule().SerialCache.Slots) {
    if (slot.DatabankName == name && slot.BaseKey == base_key) slot = SerialSlot();
  }
}

bool LookupLineCache(const std::string& name, std::string_view stamp, int32_t line_number,
                     StringPair* entry) {
  for (const LineSlot& slot : DataModule().LineCache.Slots) {
    if (slot.DatabankName == name && slot.Stamp == stamp && slot.LineNumber == line_number) {
      *entry = slot.Entry;
      return true;
    }
  }
  return false;
}

void FillLineCache(const std::string& name, std::string_view stamp, int32_t line_number,
                   const StringPair& entry) {
  LineSlot& slot = NextSlot(DataModule().LineCache);
  slot.DatabankName = name;
  slot.Stamp = stamp;
  slot.LineNumber = line_number;
  slot.Entry = entry;
}

bool LookupLineCountCache(const std::string& name, std::string_view stamp, int32_t* line_count) {
  for (const LineCountSlot& slot : DataModule().LineCountCache.Slots) {
    if (slot.DatabankName == name && slot.Stamp == stamp) {
      *line_count = slot.LineCount;
      return true;
    }
  }
  return false;
}

void FillLineCountCache(const std::string& name, std::string_view stamp, int32_t line_count) {
  LineCountSlot& slot = NextSlot(DataModule().LineCountCache);
  slot.DatabankName = name;
  slot.Stamp = stamp;
  slot.LineCount = line_count;
}

}  // namespace vek::data
