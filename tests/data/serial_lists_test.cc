// Serial lists: probing and the serial cache, appending (gaps, blank and refused
// values), lookup, removal of one value and of a whole list.
#include "data/serial_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include "data/caches.h"
#include "data/content.h"
#include "data/module_state.h"
#include "data/query.h"
#include "data/swap.h"
#include "platform/error.h"
#include "tests/data/data_fixture.h"
#include "tests/support/fault_env.h"
#include "tests/support/test_host.h"

namespace vek::data {
namespace {

using testing::FaultEnv;
using testing::Op;

const char kBank[] = "C:\\DB\\Bank";

class SerialListsTest : public DataTest {
 protected:
  SerialListsTest() { env.CreateFolders("C:\\DB"); }

  // The serial cache slot of the bank's list `base_key` for the bank as it is now, or
  // null.
  const SerialSlot* CurrentSerialSlot(const std::string& base_key) {
    const std::string stamp = env.Exists(kBank) ? FileStamp(kBank) : "";
    for (const SerialSlot& slot : DataModule().SerialCache.Slots) {
      if (slot.DatabankName == kBank && slot.BaseKey == base_key && slot.Stamp == stamp) return &slot;
    }
    return nullptr;
  }
};

TEST_F(SerialListsTest, NextSerialIsTheFirstFreeSerial) {
  struct Case {
    const char* content;  // nullptr: no file
    const char* base_key;
    int32_t next;
  } cases[] = {
      {nullptr, "Notes", 1},
      {"", "Notes", 1},
      {"Important1=x\r\n", "Notes", 1},
      {"Notes1=a\r\nNotes2=b\r\nNotes4=d\r\n", "Notes", 3},
      {"notes1=a\r\nNOTES2=b\r\n", "Notes", 3},
      {"Notes1=a\r\nNotes2=   \r\nNotes3=c\r\n", "Notes", 2},
      {"Notes2=b\r\n", "Notes", 1},
      {"Notes1=a\r\nNotes01=b\r\n", "Notes", 2},
  };
  for (const Case& c : cases) {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    if (env.Exists(kBank)) env.DeleteFile(kBank);
    if (c.content != nullptr) env.WriteFile(kBank, c.content);
    EXPECT_EQ(NextSerial(kBank, c.base_key), c.next) << (c.content ? c.content : "(no file)");
  }
  // The blank serial that ended the list was removed by the probe.
  env.WriteFile(kBank, "Notes1=a\r\nNotes2=   \r\nNotes3=c\r\n");
  EXPECT_EQ(NextSerial(kBank, "Notes"), 2);
  EXPECT_EQ(env.ReadFile(kBank), "Notes1=a\r\nNotes3=c\r\n");
}

TEST_F(SerialListsTest, NextSerialCachesItsAnswerPerFileVersion) {
  EXPECT_EQ(NextSerial(kBank, "Notes"), 1);
  EXPECT_EQ(CurrentSerialSlot("Notes"), nullptr);  // no file, no slot

  env.WriteFile(kBank, "Notes1=a\r\nNotes2=b\r\n");
  EXPECT_EQ(NextSerial(kBank, "Notes"), 3);
  const SerialSlot* slot = CurrentSerialSlot("Notes");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->Serial, 3);

  // A hit probes nothing: no Query line is logged.
  DataModule().IOLogOn = true;
  EXPECT_EQ(NextSerial(kBank, "Notes"), 3);
  EXPECT_FALSE(env.Exists("C:\\PROG\\Database_IO.log"));
  // Another letter case of the base key is another slot.
  EXPECT_EQ(NextSerial(kBank, "notes"), 3);
  EXPECT_TRUE(env.Exists("C:\\PROG\\Database_IO.log"));

  // A changed file makes the slot stale.
  env.WriteFile(kBank, "Notes1=a\r\nNotes2=b\r\nNotes3=c\r\n");
  EXPECT_EQ(NextSerial(kBank, "Notes"), 4);

  DataModule().CachingOff = true;
  DecacheAll();
  EXPECT_EQ(NextSerial(kBank, "Notes"), 4);
  EXPECT_EQ(CurrentSerialSlot("Notes"), nullptr);
}

// A long list is probed from one pass over the file; the answer, the file and the read
// cache must end as probing every serial with Query one by one leaves them.
TEST_F(SerialListsTest, NextSerialAgreesWithProbingEverySerial) {
  std::mt19937 random(20031205);
  auto pick = [&random](std::initializer_list<const char*> choices) {
    return *(choices.begin() + std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random));
  };
  auto chance = [&random](int percent) { return std::uniform_int_distribution<int>(1, 100)(random) <= percent; };
  struct Outcome {
    int32_t next;
    std::string file;
    std::vector<std::pair<std::string, std::string>> read_cache;
  };
  auto probe = [&](const std::string& content, const std::string& base_key, bool logging) {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    DataModule().IOLogOn = logging;  // the log makes every probe a Query of its own
    env.WriteFile(kBank, content);
    Outcome outcome{NextSerial(kBank, base_key), env.ReadFile(kBank), {}};
    for (const KeyValueSlot& slot : DataModule().ReadCache.Slots) outcome.read_cache.emplace_back(slot.Key, slot.Value);
    std::sort(outcome.read_cache.begin(), outcome.read_cache.end());
    return outcome;
  };
  for (int round = 0; round < 100; ++round) {
    std::string content;
    const int dense = std::uniform_int_distribution<int>(0, 40)(random);
    for (int n = 1; n <= dense + 8; ++n) {
      if (n > dense && chance(50)) continue;
      std::string key = pick({"Notes", "notes", "NOTES", "Notes", "Notes"}) + std::to_string(n);
      if (chance(5)) key = pick({"Notes0", "MyNotes", "Notes ", " note"}) + std::to_string(n);
      if (chance(10)) key = " " + key + "  ";
      const char* value = chance(4) ? pick({"", "   "}) : pick({"a", " b ", "x=y"});
      content += key + "=" + value + "\r\n";
      if (chance(8)) content += pick({"no entry", "", "=lead", "Notes2=dup", "Other=1"}) + std::string("\r\n");
    }
    const std::string base_key = pick({"Notes", "Notes", " notes", "NOTES", "Note"});
    const Outcome fast = probe(content, base_key, false);
    const Outcome slow = probe(content, base_key, true);
    EXPECT_EQ(fast.next, slow.next) << content;
    EXPECT_EQ(fast.file, slow.file) << content;
    EXPECT_EQ(fast.read_cache, slow.read_cache) << content;
  }
}

TEST_F(SerialListsTest, ColdNextSerialReadsTheFileOnce) {
  std::string content;
  for (int n = 1; n <= 2000; ++n) {
    const char* base = n % 3 == 0 ? "Notes" : n % 3 == 1 ? " NOTES" : "notes";
    content += base + std::to_string(n) + "=[NODE7] message " + std::to_string(n) + "\r\n";
  }
  env.WriteFile(kBank, content);
  FaultEnv counting(env);
  ScopedEnv scoped(counting);
  EXPECT_EQ(NextSerial(kBank, "Notes"), 2001);
  EXPECT_EQ(counting.Calls(Op::kOpenForReading), 1);
  // Not a Query, with its file status, for every serial.
  EXPECT_LT(counting.Calls(Op::kStat), 50);
  // Appends keep to the copy in memory: no further reads, however long the list.
  for (int n = 0; n < 50; ++n) AppendSerial(kBank, "Notes", "[NODE7] more");
  EXPECT_EQ(counting.Calls(Op::kOpenForReading), 1);
  EXPECT_EQ(NextSerial(kBank, "Notes"), 2051);
}

TEST_F(SerialListsTest, AppendSerialStoresUnderTheNextSerial) {
  DataModule().IOLogOn = true;
  AppendSerial(kBank, "Notes", "[NODE7] Hello");
  AppendSerial(kBank, "Notes", "[NODE7] Again, with commas");
  EXPECT_EQ(env.ReadFile(kBank), "Notes1=[NODE7] Hello\r\nNotes2=[NODE7] Again, with commas\r\n");
  EXPECT_EQ(LogTexts().front(), "Database C:\\DB\\Bank Append serial [Notes] [[NODE7] Hello]");
  // The next free serial was cached with the file as written.
  const SerialSlot* slot = CurrentSerialSlot("Notes");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->Serial, 3);
}

TEST_F(SerialListsTest, HeldContentKeepsItsBytesWhileThisProcessAppends) {
  // The kept copy grows with this process's appends; a reader holding it, or a view into
  // it, keeps the bytes it saw where they were.
  env.WriteFile(kBank, "Notes1=first\r\n");
  const std::shared_ptr<const std::string> held = DatabankContent(kBank);
  ASSERT_NE(held, nullptr);
  const std::string_view view = *held;
  const std::string seen(view);
  for (int n = 2; n <= 300; ++n) AppendSerial(kBank, "Notes", "message " + std::to_string(n));
  EXPECT_EQ(held->data(), view.data());
  EXPECT_EQ(view, seen);
  EXPECT_EQ(*DatabankContent(kBank), env.ReadFile(kBank));
  EXPECT_EQ(NextSerial(kBank, "Notes"), 301);
}

TEST_F(SerialListsTest, AppendSerialNeverOverwritesAUsedSerial) {
  // Gaps after the serial filled: the cached next serial must skip the used ones.
  env.WriteFile(kBank, "Notes1=a\r\nNotes3=c\r\nNotes4=d\r\nNotes6=f\r\n");
  for (const char* value : {"b", "e", "g", "h"}) AppendSerial(kBank, "Notes", value);
  const char* expected[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(Query(kBank, "Notes" + std::to_string(n)), expected[n - 1]) << n;
  EXPECT_EQ(NextSerial(kBank, "Notes"), 9);

  // Without caching every append probes afresh.
  DataModule().CachingOff = true;
  env.WriteFile(kBank, "Notes2=b\r\n");
  AppendSerial(kBank, "Notes", "a");
  AppendSerial(kBank, "Notes", "c");
  EXPECT_EQ(env.ReadFile(kBank), "Notes2=b\r\nNotes1=a\r\nNotes3=c\r\n");
}

constexpr int kAppendingValues = 50;

// A process of its own that appends kAppendingValues values to the list S, each with
// its writer's number (arguments[0]), with its own caches, as separate programs do.
int AppendValues(const std::vector<std::string>& arguments) {
  testing::TestEnv env(testing::TestEnv::kInheritedDrives);
  ScopedEnv scoped(env);
  ResetDataModule();
  DataModule().DatabankTempDir = "C:\\TEMP";
  try {
    for (int v = 0; v < kAppendingValues; ++v) {
      AppendSerial(kBank, "S", "w" + arguments.at(0) + "-" + std::to_string(v));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "writer %s: %s\n", arguments.at(0).c_str(), error.what());
    return 1;
  }
  return 0;
}
const bool kAppendValuesRegistered = testing::RegisterChildRole("AppendValues", AppendValues);

TEST_F(SerialListsTest, ConcurrentAppendSerialLosesNothingAndReusesNoSerial) {
  constexpr int kProcesses = 4;
  constexpr int kValues = kAppendingValues;
  env.WriteFile(kBank, "Other=1\r\n");
  std::vector<std::unique_ptr<testing::ChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<testing::ChildProcess>("AppendValues", std::vector<std::string>{std::to_string(p)}));
  }
  for (const auto& child : children) EXPECT_EQ(child->Wait(), 0);
  // Every value once, each under its own serial, the list dense.
  ResetDataModule();
  std::vector<std::string> stored;
  for (int n = 1; n <= kProcesses * kValues; ++n) stored.push_back(Query(kBank, "S" + std::to_string(n)));
  EXPECT_EQ(NextSerial(kBank, "S"), kProcesses * kValues + 1);
  std::vector<std::string> expected;
  for (int p = 0; p < kProcesses; ++p) {
    for (int v = 0; v < kValues; ++v) expected.push_back("w" + std::to_string(p) + "-" + std::to_string(v));
  }
  std::sort(stored.begin(), stored.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stored, expected);
  const std::string content = env.ReadFile(kBank);
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), kProcesses * kValues + 1);
}

TEST_F(SerialListsTest, AppendSerialOfABlankValueStoresNothing) {
  env.WriteFile(kBank, "Notes1=a\r\n");
  EXPECT_EQ(NextSerial(kBank, "Notes"), 2);
  for (const char* blank : {"", "   "}) AppendSerial(kBank, "Notes", blank);
  EXPECT_EQ(env.ReadFile(kBank), "Notes1=a\r\n");
  const SerialSlot* slot = CurrentSerialSlot("Notes");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->Serial, 2);
  AppendSerial("C:\\DB\\Missing", "Notes", " ");
  EXPECT_FALSE(env.Exists("C:\\DB\\Missing"));
  AppendSerial(kBank, "Notes", "b");
  EXPECT_EQ(env.ReadFile(kBank), "Notes1=a\r\nNotes2=b\r\n");
}

TEST_F(SerialListsTest, LineBreakingSerialsAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* base_key;
    const char* value;
  } cases[] = {
      {"No=tes", "v"}, {"No\rtes", "v"}, {"No\ntes", "v"}, {"Notes", "a\r\nb"}, {"Notes", "a\nb"}, {"Notes", "a\r"},
  };
  DataModule().IOLogOn = true;
  env.WriteFile(kBank, "Notes1=a\r\n");
  for (const Case& c : cases) {
    for (int simple = 0; simple < 2; ++simple) {
      try {
        if (simple) {
          SimpleAddSerial(kBank, c.base_key, c.value, 1);
        } else {
          AppendSerial(kBank, c.base_key, c.value);
        }
        ADD_FAILURE() << "accepted " << c.base_key << " / " << c.value;
      } catch (const VekError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::kInvalidArgument);
      }
    }
  }
  EXPECT_EQ(env.ReadFile(kBank), "Notes1=a\r\n");
  EXPECT_FALSE(env.Exists("C:\\PROG\\Database_IO.log"));
}

TEST_F(SerialListsTest, SimpleAddSerialReplacesTheKeyWithOneLineAtTheEnd) {
  DataModule().IOLogOn = true;
  env.WriteFile(kBank, "Notes1=a\r\nNotes2=b\r\nX=1\r\nnotes2 = c\r\nlast line");
  SimpleAddSerial(kBank, " Notes ", " v ", 2);
  EXPECT_EQ(env.ReadFile(kBank), "Notes1=a\r\nX=1\r\nlast line\r\nNotes2= v \r\n");
  EXPECT_EQ(LogTexts().back(), "Database C:\\DB\\Bank serial 1 SimpleAddSerial [ Notes ], [ v ]");

  // A missing databank is created; the key need not continue the list.
  SimpleAddSerial("C:\\DB\\New", "Notes", "x", 7);
  EXPECT_EQ(env.ReadFile("C:\\DB\\New"), "Notes7=x\r\n");
}

TEST_F(SerialListsTest, FindSerialGivesTheLastMatchingKey) {
  const char kContent[] =
      "Notes1=Hi\r\n"
      "Notes2=hi \r\n"
      "Other=hi\r\n"
      "hi\r\n"
      " MyNotes7 = Bye\r\n"
      "Notes 12=Far\r\n"
      "Notes3=x=y\r\n";
  struct Case {
    const char* base_key;
    const char* value;
    const char* key;
    int32_t number;
  } cases[] = {
      {"Notes", "HI", "Notes2", 2},
      {"  notes ", " hi", "Notes2", 0},  // the base key's spaces are skipped as characters
      {"Note", "Hi", "Notes2", 0},       // "s2" holds no leading number
      {"notes", "bye", "MyNotes7", 0},
      {"Notes", "far", "Notes 12", 12},
      {"Notes", "x=y", "Notes3", 3},
      {"Notes", "absent", "", 0},
      {"Important", "hi", "", 0},
  };
  env.WriteFile(kBank, kContent);
  for (const Case& c : cases) {
    EXPECT_EQ(FindSerial(kBank, c.base_key, c.value), c.key) << c.base_key << " / " << c.value;
    EXPECT_EQ(FindSerialNumber(kBank, c.base_key, c.value), c.number) << c.base_key << " / " << c.value;
  }
}

TEST_F(SerialListsTest, FindSerialOnMissingAndEmptyDatabanks) {
  DataModule().IOLogOn = true;
  EXPECT_EQ(FindSerial("C:\\DB\\Missing", "Notes", "x"), "");
  EXPECT_EQ(FindSerialNumber("C:\\DB\\Missing", "Notes", "x"), 0);
  EXPECT_FALSE(env.Exists("C:\\DB\\Missing"));
  env.WriteFile(kBank, "Notes1=x\r\n");
  EXPECT_EQ(FindSerial(kBank, "Notes", "x"), "Notes1");
  env.WriteFile(kBank, "");
  EXPECT_EQ(FindSerial(kBank, "Notes", "x"), "");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "Database C:\\DB\\Missing serial 0 FindSerial ==>> []",
                            "Database C:\\DB\\Missing serial 0 FindSerial ==>> []",
                            "Database C:\\DB\\Bank serial 1 FindSerial ==>> [Notes1]",
                            "Database C:\\DB\\Bank serial 1 FindSerial ==>> []",
                        }));
}

TEST_F(SerialListsTest, RemoveSerialValueKeepsTheListDense) {
  struct Case {
    const char* before;
    const char* value;
    const char* after;
  } cases[] = {
      // The last value moves into the serial that held the removed one.
      {"Notes1=a\r\nNotes2=b\r\nNotes3=c\r\n", "B ", "Notes1=a\r\nNotes2=c\r\n"},
      {"Notes1=a\r\nNotes2=b\r\nNotes3=c\r\n", "c", "Notes1=a\r\nNotes2=b\r\n"},
      {"Notes1=a\r\n", " A", ""},
      // A value the list does not hold changes nothing.
      {"Notes1=a\r\nNotes2=b\r\nNotes3=c\r\n", "z", "Notes1=a\r\nNotes2=b\r\nNotes3=c\r\n"},
      {"Notes1=a\r\n", "x", "Notes1=a\r\n"},
      {"Notes1=a\r\nNotes2=b\r\nNotes5=z\r\nMyNotes=z\r\n", "z", "Notes1=a\r\nNotes2=b\r\nNotes5=z\r\nMyNotes=z\r\n"},
      {"Notes2=b\r\n", "b", "Notes2=b\r\n"},
      // The list's serial is found even where the last matching line lies outside it:
      // another key containing the base key, a key beyond a gap, or a repeated key
      // whose first line (the one Query reads) holds another value.
      {"Notes1=a\r\nNotes2=b\r\nNotes3=c\r\nMyNotes=b\r\n", "b", "Notes1=a\r\nNotes2=c\r\nMyNotes=b\r\n"},
      {"Notes1=a\r\nNotes2=b\r\nNotes5=a\r\n", "a", "Notes1=b\r\nNotes5=a\r\n"},
      {"Notes1=a\r\nNotes2=b\r\nNotes3=c\r\nnotes1=c\r\n", "c", "Notes1=a\r\nNotes2=b\r\nnotes1=c\r\n"},
  };
  for (const Case& c : cases) {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    env.WriteFile(kBank, c.before);
    RemoveSerialValue(kBank, "Notes", c.value);
    EXPECT_EQ(env.ReadFile(kBank), c.after) << c.before << " / " << c.value;
  }
  RemoveSerialValue("C:\\DB\\Missing", "Notes", "a");
  EXPECT_FALSE(env.Exists("C:\\DB\\Missing"));
}

TEST_F(SerialListsTest, RemoveAllSerialsDropsEveryKeyContainingTheBaseKey) {
  DataModule().IOLogOn = true;
  env.WriteFile(kBank,
                "Notes1=a\r\nNotes2=b\r\nMyNotes=c\r\nnotes count=4\r\nImportant1=x\r\n"
                "a line without equals\r\n\r\n=no key\r\n NOTES9 =beyond\r\nNotes=base");
  RemoveAllSerials(kBank, " notes ");
  EXPECT_EQ(env.ReadFile(kBank), "Important1=x\r\na line without equals\r\n\r\n=no key\r\n");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "Database [C:\\DB\\Bank] ==>> allocated swap [C:\\TEMP\\DSP.DB.Bank.TMP]",
                            "Database C:\\DB\\Bank serial 1 RemoveAllSerials [ notes ]",
                            "Swap serial 2 RemoveAllSerials",
                        }));
  EXPECT_FALSE(env.Exists("C:\\TEMP\\DSP.DB.Bank.TMP"));

  // A shorter base key takes the longer keys with it.
  env.WriteFile(kBank, "Notes1=a\r\nImportant1=x\r\n");
  RemoveAllSerials(kBank, "Note");
  EXPECT_EQ(env.ReadFile(kBank), "Important1=x\r\n");

  env.WriteFile(kBank, "");
  RemoveAllSerials(kBank, "Notes");
  EXPECT_EQ(env.ReadFile(kBank), "");
}

TEST_F(SerialListsTest, RemoveAllSerialsOnAMissingDatabankTakesItsTurnAndLogs) {
  DataModule().IOLogOn = true;
  RemoveAllSerials("C:\\DB\\Missing", "Notes");
  EXPECT_FALSE(env.Exists("C:\\DB\\Missing"));
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "Database [C:\\DB\\Missing] ==>> allocated swap [C:\\TEMP\\DSP.DB..TMP]",
                            "Database C:\\DB\\Missing serial 0 RemoveAllSerials [Notes] DATABANK NOT FOUND!!",
                        }));
}

TEST_F(SerialListsTest, FailedRemoveAllSerialsLeavesTheDatabankWhole) {
  const char kContent[] = "Notes1=a\r\nImportant1=x\r\n";
  env.WriteFile(kBank, kContent);
  FaultEnv failing(env);
  failing.FailCall(Op::kRename, 1, EIO, true);
  ScopedEnv scoped(failing);
  EXPECT_THROW(RemoveAllSerials(kBank, "Notes"), VekError);
  EXPECT_EQ(env.ReadFile(kBank), kContent);
  EXPECT_FALSE(env.Exists("C:\\TEMP\\DSP.DB.Bank.TMP"));
}

}  // namespace
}  // namespace vek::data
