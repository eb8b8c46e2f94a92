// Databank writes under a power failure at every step: the databank holds its old or its
// new bytes, and a write reported done survives when it promises to (a rewrite always,
// an append when every write is durable).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "data/query.h"
#include "data/serial_lists.h"
#include "data/set.h"
#include "platform/write_durability.h"
#include "tests/data/data_fixture.h"

namespace vek::data {
namespace {

const char kBank[] = "C:\\DB\\Bank";

struct PowerCase {
  const char* label;
  bool every_write_durable;
  std::string before;
  std::function<void()> run;
  std::string after;
};

class PowerLossTest : public DataTest {};

TEST_F(PowerLossTest, TheDatabankHoldsOldOrNewAndAReportedWriteSurvives) {
  const PowerCase cases[] = {
      {"rewrite", false, "a=1\r\nb=2\r\n", [] { Set(kBank, "a", "longer"); }, "b=2\r\na=longer\r\n"},
      {"remove", false, "a=1\r\nb=2\r\n", [] { RemoveEntry(kBank, "a"); }, "b=2\r\n"},
      {"append serial", true, "Notes1=a\r\n", [] { AppendSerial(kBank, "Notes", "b"); },
       "Notes1=a\r\nNotes2=b\r\n"},
      {"append serial past a longer line", true, "Notes1=a long first value\r\n",
       [] { AppendSerial(kBank, "Notes", "b"); }, "Notes1=a long first value\r\nNotes2=b\r\n"},
  };
  for (const PowerCase& c : cases) {
    SetEveryWriteDurable(c.every_write_durable);
    testing::SweepPowerLoss(
        faults, env.root(),
        [&] {
          ResetModules();
          std::filesystem::remove_all(env.Host("C:\\DB"));
          std::filesystem::remove_all(env.Host("C:\\TEMP"));
          env.CreateFolders("C:\\DB");
          env.CreateFolders("C:\\TEMP");
          env.WriteFile(kBank, c.before);
        },
        c.run,
        [&](const std::string& where, bool returned) {
          const std::string content = env.ReadFile(kBank);
          if (returned) {
            EXPECT_EQ(content, c.after) << c.label << ", " << where;
            return;
          }
          // Appended bytes not yet synced may be cut anywhere.
          const bool torn_append = where.find("some unsynced bytes kept") != std::string::npos &&
                                   c.after.compare(0, c.before.size(), c.before) == 0 &&
                                   c.after.compare(0, content.size(), content) == 0;
          EXPECT_TRUE(content == c.before || content == c.after || torn_append) << c.label << ", " << where << ": "
                                                                              << content;
        });
  }
  SetEveryWriteDurable(false);
}

}  // namespace
}  // namespace vek::data
