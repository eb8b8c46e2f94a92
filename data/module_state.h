#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/serial_pass.h"
#include "data/snapshot.h"
#include "platform/string_pair.h"

// The databank layer's module-level state: one instance per process, empty strings and
// flags off at start.
// The fields keep the system's own names for its state (DatabankTempDir, CachingOff,
// the cache slots' fields, ...), in PascalCase on purpose; other names follow the platform layer's style.
// Not thread-safe: one thread at a time uses this state.
namespace vek::data {

// A slot of the read cache and of the write cache: the value of one key as of one
// FileStamp of the databank.
struct KeyValueSlot {
  std::string DatabankPath;
  std::string Stamp;
  std::string Key;
  std::string Value;
};

struct LineSlot {
  std::string DatabankName;
  std::string Stamp;
  int32_t LineNumber = 0;
  StringPair Entry;
};

struct SerialSlot {
  std::string DatabankName;
  std::string Stamp;
  std::string BaseKey;
  int32_t Serial = 0;
};

struct LineCountSlot {
  std::string DatabankName;
  std::string Stamp;
  int32_t LineCount = 0;
};

// Four slots, filled in rotation 1, 2, 0, 1, ... (slot 3 is never filled).
template <typename Slot>
struct Cache {
  std::array<Slot, 4> Slots;
  uint8_t LastSlot = 0;
};

struct DataState {
  // Put in front of names beginning with "\", and the folder of the swap files.
  std::string DatabankTempDir;
  // The program folder, put in front of names without ":" once InitDatabankAccess ran.
  std::string DatabankRunPath;
  bool DatabankInitialising = false;
  // Path memo: the name last resolved and its path.
  std::string LastDatabankName;
  std::string LastDatabankPath;
  bool IOLogOn = false;
  // Bypasses the path memo and every cache.
  bool CachingOff = false;
  // Bypasses the write cache.
  bool WriteCachingOff = false;
  // The swap path of the most recent occupied swap file met.
  std::string LastSwapConflict;

  Cache<KeyValueSlot> ReadCache;
  Cache<LineSlot> LineCache;
  Cache<KeyValueSlot> WriteCache;
  Cache<SerialSlot> SerialCache;
  Cache<LineCountSlot> LineCountCache;

  // Parsed copies of recently read databanks (bypassed with CachingOff).
  SnapshotStore snapshots;
  // The last pass over each serial list, for the next one over the same bytes.
  SerialPassMemos serial_passes;
};

DataState& DataModule();
// Back to the state of a fresh process (tests).
void ResetDataModule();

}  // namespace vek::data
