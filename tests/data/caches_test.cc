// FileStamp, slot rotation, the match rules of each cache and emptying them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/caches.h"
#include "platform/error.h"
#include "tests/data/data_fixture.h"
#include "tests/support/test_host.h"
#include "tests/support/matchers.h"

namespace vek::data {
namespace {

using CachesTest = DataTest;

TEST_F(CachesTest, FileStampIsTimeToTheNanosecondIdentityAndLength) {
  env.WriteFile("C:\\DB\\Bank", "abc");
  EXPECT_THAT(FileStamp("C:\\DB\\Bank"),
              vek::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{9}@[0-9]+ 3"));
  // Two writes within one second are told apart.
  const std::string host = env.Host("C:\\DB\\Bank");
  testing::SetModifiedTime(host, 1000000000200);
  const std::string first = FileStamp("C:\\DB\\Bank");
  testing::SetModifiedTime(host, 1000000000300);
  EXPECT_NE(FileStamp("C:\\DB\\Bank"), first);
  // A same-length file renamed into its place with the same time is another version.
  const std::string second = FileStamp("C:\\DB\\Bank");
  env.WriteFile("C:\\DB\\New", "xyz");
  testing::SetModifiedTime(env.Host("C:\\DB\\New"), 1000000000300);
  env.RenameFile("C:\\DB\\New", "C:\\DB\\Bank");
  EXPECT_NE(FileStamp("C:\\DB\\Bank"), second);
  try {
    FileStamp("C:\\DB\\Missing");
    FAIL() << "a missing file has no stamp";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kFileNotFound);
  }
}

TEST_F(CachesTest, FillsRotateThroughSlotsOneTwoZero) {
  DataState& state = DataModule();
  const int expected[] = {1, 2, 0, 1};
  for (int i = 0; i < 4; ++i) {
    FillSerialCache("N", "S", "B" + std::to_string(i), i);
    EXPECT_EQ(state.SerialCache.LastSlot, expected[i]);
    EXPECT_EQ(state.SerialCache.Slots[expected[i]].BaseKey, "B" + std::to_string(i));
    FillReadCache("P", "S", "K" + std::to_string(i), "v");
    EXPECT_EQ(state.ReadCache.LastSlot, expected[i]);
  }
  EXPECT_EQ(state.SerialCache.Slots[3].DatabankName, "");
  DecacheAll();
  for (const SerialSlot& slot : state.SerialCache.Slots) EXPECT_EQ(slot.DatabankName, "");
  FillSerialCache("N", "S", "B", 9);
  EXPECT_EQ(state.SerialCache.LastSlot, 1);
  FillLineCountCache("N", "S", 3);
  EXPECT_EQ(state.LineCountCache.LastSlot, 1);
}

TEST_F(CachesTest, ReadAndWriteCachesMatchTrimmedPathStampAndKeyExactly) {
  FillReadCache(" C:\\DB\\Bank ", "S1", " Brevant running ", " Yes ");
  std::string value;
  EXPECT_TRUE(LookupReadCache("C:\\DB\\Bank", "S1", "Brevant running  ", &value));
  EXPECT_EQ(value, "Yes");
  EXPECT_FALSE(LookupReadCache("C:\\DB\\Bank", "S1", "BREVANT RUNNING", &value));
  EXPECT_FALSE(LookupReadCache("C:\\DB\\Bank", "S2", "Brevant running", &value));
  EXPECT_FALSE(LookupReadCache("C:\\DB\\Other", "S1", "Brevant running", &value));
  // A slot naming a folder never matches.
  FillReadCache("C:\\DB\\", "S1", "k", "v");
  EXPECT_FALSE(LookupReadCache("C:\\DB\\", "S1", "k", &value));

  FillWriteCache("C:\\DB\\Bank", "S1", " k", "No ");
  EXPECT_TRUE(LookupWriteCache("C:\\DB\\Bank", "S1", "k", &value));
  EXPECT_EQ(value, "No");
  std::string recorded;
  EXPECT_TRUE(LookupWriteCacheForValue("C:\\DB\\Bank", "S1", "k ", "No", &recorded));
  EXPECT_FALSE(LookupWriteCacheForValue("C:\\DB\\Bank", "S1", "k", "no", &recorded));
  // A newer write of the key replaces the older slot, whatever the stamps.
  FillWriteCache("C:\\DB\\Bank", "S1", "K", "Yes");
  EXPECT_FALSE(LookupWriteCache("C:\\DB\\Bank", "S1", "k", &value));
  EXPECT_TRUE(LookupWriteCache("C:\\DB\\Bank", "S1", "K", &value));
  EXPECT_EQ(value, "Yes");
}

TEST_F(CachesTest, NameKeyedCachesMatchExactly) {
  FillSerialCache("Bank", "S", "Notes", 7);
  FillLineCache("Bank", "S", 2, {"TDS", "x"});
  FillLineCountCache("Bank", "S", 3);
  int32_t number = 0;
  StringPair entry;
  EXPECT_TRUE(LookupSerialCache("Bank", "S", "Notes", &number));
  EXPECT_EQ(number, 7);
  EXPECT_FALSE(LookupSerialCache("Bank ", "S", "Notes", &number));
  EXPECT_FALSE(LookupSerialCache("Bank", "S", "notes", &number));
  EXPECT_TRUE(LookupLineCache("Bank", "S", 2, &entry));
  EXPECT_EQ(entry, (StringPair{"TDS", "x"}));
  EXPECT_FALSE(LookupLineCache("Bank", "S", 3, &entry));
  EXPECT_FALSE(LookupLineCache("bank", "S", 2, &entry));
  EXPECT_TRUE(LookupLineCountCache("Bank", "S", &number));
  EXPECT_EQ(number, 3);
  EXPECT_FALSE(LookupLineCountCache("Bank", "T", &number));
}

TEST_F(CachesTest, DecacheEmptiesEverySlotNamingTheTextInAnyCase) {
  DataState& state = DataModule();
  FillReadCache("C:\\A", "S", "Brevant running", "Yes");
  FillReadCache("C:\\B", "S", "BREVANT RUNNING", "No");
  FillReadCache("C:\\A", "S", "Other", "1");
  FillWriteCache("C:\\C", "S", "brevant running", "Yes");
  FillSerialCache("C:\\A", "S", "Brevant Running", 2);
  FillLineCache("X", "S", 1, {"Brevant running", "Yes"});
  const uint8_t read_slot = state.ReadCache.LastSlot;
  std::string text = "brevant running ";
  Decache(&text);
  EXPECT_EQ(text, "BREVANT RUNNING");
  std::string value;
  EXPECT_FALSE(LookupReadCache("C:\\A", "S", "Brevant running", &value));
  EXPECT_FALSE(LookupReadCache("C:\\B", "S", "BREVANT RUNNING", &value));
  EXPECT_TRUE(LookupReadCache("C:\\A", "S", "Other", &value));
  EXPECT_FALSE(LookupWriteCache("C:\\C", "S", "brevant running", &value));
  int32_t serial = 0;
  EXPECT_FALSE(LookupSerialCache("C:\\A", "S", "Brevant Running", &serial));
  StringPair entry;
  EXPECT_FALSE(LookupLineCache("X", "S", 1, &entry));
  EXPECT_EQ(state.ReadCache.LastSlot, read_slot);

  // A databank: its path empties the read and write slots, its name the others.
  FillLineCountCache("c:\\a", "S", 4);
  text = " C:\\A";
  Decache(&text);
  EXPECT_FALSE(LookupReadCache("C:\\A", "S", "Other", &value));
  EXPECT_FALSE(LookupLineCountCache("c:\\a", "S", &serial));
}

}  // namespace
}  // namespace vek::data
