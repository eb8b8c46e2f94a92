// Probing a serial list in one pass gives what probing it with one Query per serial
// gives: the same answer, the same read cache slots and the same file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "data/caches.h"
#include "data/module_state.h"
#include "data/query.h"
#include "data/serial_probe.h"
#include "tests/data/data_fixture.h"

namespace vek::data {
namespace {

const char kBank[] = "C:\\DB\\Bank";

using SerialProbeTest = DataTest;

struct Outcome {
  int32_t serial = 0;
  std::string content;
  Cache<KeyValueSlot> readCache;
};

TEST_F(SerialProbeTest, OnePassMatchesOneQueryPerSerial) {
  std::mt19937 random(11);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const char* const bases[] = {"Notes", " Notes", "notes", "Note", "No tes ", "   "};
  for (int round = 0; round < 300; ++round) {
    const std::string base = bases[pick(6)];
    // A list with what lists meet: other letter case, spaces around keys, repeated and
    // padded numbers, gaps, empty and blank values, lines without "=".
    std::string content;
    const int length = pick(12);
    for (int n = 1; n <= length + 3; ++n) {
      if (pick(8) == 0) continue;
      std::string key = (pick(4) == 0 ? std::string("NOTES") : std::string("Notes")) + std::to_string(n);
      if (pick(6) == 0) key = " " + key + " ";
      if (pick(10) == 0) key = "Notes0" + std::to_string(n);
      if (pick(10) == 0) key = "No tes " + std::to_string(n);
      if (pick(10) == 0) key = std::to_string(n);
      const char* values[] = {"[NODE7] hi", "", "   ", "x=y"};
      content += key + "=" + values[pick(10) == 0 ? 1 + pick(3) : (pick(2) ? 0 : 3)] + "\r\n";
      if (pick(10) == 0) content += "no entry\r\n";
      if (pick(12) == 0) content += "Notes" + std::to_string(n) + "=later\r\n";
    }
    if (content.empty()) content = "x=1\r\n";
    // Slots of earlier reads and writes of this file version.
    std::vector<std::pair<bool, std::pair<std::string, std::string>>> slots;
    for (int i = pick(5); i > 0; --i) {
      slots.push_back({pick(2) == 0, {base + std::to_string(1 + pick(length + 3)), pick(4) ? "v" : ""}});
    }

    Outcome outcomes[2];
    for (int way = 0; way < 2; ++way) {
      ResetDataModule();
      DataModule().DatabankTempDir = "C:\\TEMP";
      env.WriteFile(kBank, content);
      const timespec times[2] = {{5000, 0}, {5000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, env.Host(kBank).c_str(), times, 0), 0);
      const std::string stamp = FileStamp(kBank);
      for (const auto& slot : slots) {
        if (slot.first) {
          FillWriteCache(kBank, stamp, slot.second.first, slot.second.second);
        } else {
          FillReadCache(kBank, stamp, slot.second.first, slot.second.second);
        }
      }
      Outcome& outcome = outcomes[way];
      if (way == 0) {
        outcome.serial = 1;
        while (!Query(kBank, base + std::to_string(outcome.serial)).empty()) ++outcome.serial;
      } else {
        outcome.serial = ProbeFirstFreeSerial(kBank, base);
      }
      outcome.content = env.ReadFile(kBank);
      outcome.readCache = DataModule().ReadCache;
      // A removal gives the file a new stamp; which one differs between the runs.
      for (KeyValueSlot& slot : outcome.readCache.Slots) {
        if (slot.Stamp != stamp && !slot.Stamp.empty()) slot.Stamp = "after removal";
      }
    }
    const std::string label = "round " + std::to_string(round) + " base [" + base + "]\n" + content;
    ASSERT_EQ(outcomes[1].serial, outcomes[0].serial) << label;
    ASSERT_EQ(outcomes[1].content, outcomes[0].content) << label;
    ASSERT_EQ(outcomes[1].readCache.LastSlot, outcomes[0].readCache.LastSlot) << label;
    for (int i = 0; i < 4; ++i) {
      const KeyValueSlot& a = outcomes[0].readCache.Slots[i];
      const KeyValueSlot& b = outcomes[1].readCache.Slots[i];
      ASSERT_EQ(b.DatabankPath, a.DatabankPath) << label << "slot " << i;
      ASSERT_EQ(b.Stamp, a.Stamp) << label << "slot " << i;
      ASSERT_EQ(b.Key, a.Key) << label << "slot " << i;
      ASSERT_EQ(b.Value, a.Value) << label << "slot " << i;
    }
  }
}

TEST_F(SerialProbeTest, ProbesOneByOneWithTheLogOnOrCachingOff) {
  env.WriteFile(kBank, "Notes1=a\r\nNotes2=b\r\n");
  DataModule().IOLogOn = true;
  EXPECT_EQ(ProbeFirstFreeSerial(kBank, "Notes"), 3);
  EXPECT_EQ(LogTexts().size(), 3u);
  DataModule().IOLogOn = false;
  DataModule().CachingOff = true;
  EXPECT_EQ(ProbeFirstFreeSerial(kBank, "Notes"), 3);
  EXPECT_EQ(ProbeFirstFreeSerial("C:\\DB\\Missing", "Notes"), 1);
}

}  // namespace
}  // namespace vek::data
