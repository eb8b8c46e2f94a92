// The serial probe against plain readings of the same bytes. ProbeFirstFreeSerial must
// leave what one Query per serial leaves (answer, file, read cache), also when it goes
// on from the pass over an earlier version of the file; without cache slots set up
// beforehand, its answer is the first serial whose entry a plain scan finds missing or
// empty.
//
// Input: base key NUL cache slots NUL the databank's content NUL bytes appended to it
// before a second probe. Each byte of the cache slots sets up one slot for the file as
// first written: bit 0 write cache (else read cache), bit 1 an empty value, the rest
// the serial (modulo 16, from 1).
#include <cstdint>
#include <string>

#include "data/caches.h"
#include "data/module_state.h"
#include "data/query.h"
#include "data/serial_probe.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/plain_reading.h"

namespace {

using namespace vek;
using namespace vek::fuzz;

const char kBank[] = "C:\\DB\\Bank";

struct Round {
  int32_t serial = 0;
  std::string content;
  data::Cache<data::KeyValueSlot> read_cache;
};

int32_t PlainFirstFreeSerial(const std::string& content, const std::string& base) {
  for (int32_t n = 1;; ++n) {
    const PlainEntry entry = PlainQuery(content, base + std::to_string(n));
    if (!entry.found || entry.value.empty()) return n;
  }
}

// Runs both rounds one way: by the probe, or by one Query per serial.
void RunWay(bool probe, const std::vector<std::string>& fields, Round (&rounds)[2]) {
  const std::string& base = fields[0];
  const std::string& slots = fields[1];
  ResetModules();
  std::vector<std::string> stamps;  // every version the file showed, in order
  std::string content = fields[2];
  for (int round = 0; round < 2; ++round) {
    if (round == 1) content = Host().ReadFile(kBank) + fields[3];
    WriteFileAt(kBank, content, 5000 + round);
    stamps.push_back(data::FileStamp(kBank));
    if (round == 0) {
      for (size_t i = 0; i < slots.size() && i < 8; ++i) {
        const auto bits = static_cast<unsigned char>(slots[i]);
        const std::string key = base + std::to_string((bits >> 2) % 16 + 1);
        const std::string value = (bits & 2) != 0 ? "" : "v";
        if ((bits & 1) != 0) {
          data::FillWriteCache(kBank, stamps.back(), key, value);
        } else {
          data::FillReadCache(kBank, stamps.back(), key, value);
        }
      }
    }
    int32_t serial = 1;
    if (probe) {
      serial = data::ProbeFirstFreeSerial(kBank, base);
    } else {
      while (!data::Query(kBank, base + std::to_string(serial)).empty()) ++serial;
    }
    // The slots set up for round 0 may answer some probes; round 1 writes a new
    // version, which no slot describes, so the file alone decides.
    if (slots.empty() || round == 1) {
      const int32_t plain = PlainFirstFreeSerial(content, base);
      if (serial != plain) {
        Fail(std::string(probe ? "ProbeFirstFreeSerial" : "one Query per serial") + " against a plain scan for [" +
                 base + "] in the content shown",
             std::to_string(plain) + " in " + content, std::to_string(serial));
      }
    }
    rounds[round].serial = serial;
    rounds[round].content = Host().ReadFile(kBank);
    stamps.push_back(data::FileStamp(kBank));
    rounds[round].read_cache = data::DataModule().ReadCache;
  }
  // Stamps differ between the two ways (a removal renames a new file into place);
  // their roles do not.
  for (Round& round : rounds) {
    for (data::KeyValueSlot& slot : round.read_cache.Slots) {
      if (slot.Stamp.empty()) continue;
      size_t role = 0;
      while (role < stamps.size() && stamps[role] != slot.Stamp) ++role;
      slot.Stamp = "version " + std::to_string(role);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields = Fields(data, size, 4);
  // Writers refuse keys with line ends, and a probe may remove an empty entry.
  if (fields[0].find_first_of("\r\n") != std::string::npos) return -1;
  Host();
  Round by_query[2];
  Round by_probe[2];
  RunWay(false, fields, by_query);
  RunWay(true, fields, by_probe);
  for (int round = 0; round < 2; ++round) {
    const std::string what = "round " + std::to_string(round + 1) + ", probe against one Query per serial: ";
    ExpectEqual(what + "serial", std::to_string(by_query[round].serial), std::to_string(by_probe[round].serial));
    ExpectEqual(what + "file", by_query[round].content, by_probe[round].content);
    ExpectEqual(what + "last read cache slot", std::to_string(by_query[round].read_cache.LastSlot),
                std::to_string(by_probe[round].read_cache.LastSlot));
    for (int i = 0; i < 4; ++i) {
      const data::KeyValueSlot& a = by_query[round].read_cache.Slots[i];
      const data::KeyValueSlot& b = by_probe[round].read_cache.Slots[i];
      const std::string slot = what + "read cache slot " + std::to_string(i) + " ";
      ExpectEqual(slot + "path", a.DatabankPath, b.DatabankPath);
      ExpectEqual(slot + "stamp", a.Stamp, b.Stamp);
      ExpectEqual(slot + "key", a.Key, b.Key);
      ExpectEqual(slot + "value", a.Value, b.Value);
    }
  }
  return 0;
}
