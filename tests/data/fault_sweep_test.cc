// Every write operation of the store, failed at each of its steps in turn and cut short
// at each of its writes, with the I/O log on and off: the databank holds its old or its new bytes and nothing torn,
// nothing is left beside it or in the temporary folder, a failure is reported exactly
// when the change is absent, and what is read afterwards is what the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "data/creation.h"
#include "data/module_state.h"
#include "data/query.h"
#include "data/serial_lists.h"
#include "data/set.h"
#include "platform/error.h"
#include "tests/data/data_fixture.h"
#include "tests/support/fault_env.h"

namespace vek::data {
namespace {

using testing::FaultEnv;

const char kBank[] = "C:\\DB\\Bank";

struct WriteCase {
  const char* label;
  std::optional<std::string> before;  // nullopt: no databank
  std::function<void()> run;
  std::optional<std::string> after;
  const char* probe;  // a key read back afterwards
};

std::vector<WriteCase> Cases() {
  return {
      {"append", "a=1\r\n", [] { Set(kBank, "b", "2"); }, "a=1\r\nb=2\r\n", "b"},
      {"append after a torn line", "a=1\r\nb=tor", [] { Set(kBank, "c", "3"); }, "a=1\r\nb=tor\r\nc=3\r\n", "c"},
      {"append to a new databank", std::nullopt, [] { Set(kBank, "a", "1"); }, "a=1\r\n", "a"},
      {"inscribe", "a=123\r\nb=2\r\n", [] { Set(kBank, "a", "9"); }, "a=9  \r\nb=2\r\n", "a"},
      {"rewrite", "a=1\r\nb=2\r\n", [] { Set(kBank, "a", "longer"); }, "b=2\r\na=longer\r\n", "a"},
      {"remove", "a=1\r\nb=2\r\n", [] { RemoveEntry(kBank, "a"); }, "b=2\r\n", "a"},
      {"remove all serials", "Notes1=x\r\nk=v\r\nNotes2=y\r\n", [] { RemoveAllSerials(kBank, "Notes"); },
       "k=v\r\n", "Notes1"},
      {"delete", "a=1\r\n", [] { DeleteDatabank(kBank); }, std::nullopt, "a"},
      {"append serial", "Notes1=a\r\n", [] { AppendSerial(kBank, "Notes", "b"); }, "Notes1=a\r\nNotes2=b\r\n",
       "Notes2"},
      {"append serial before a gap", "Notes1=a\r\nNotes3=c\r\n", [] { AppendSerial(kBank, "Notes", "b"); },
       "Notes1=a\r\nNotes3=c\r\nNotes2=b\r\n", "Notes2"},
      {"append serial to a new databank", std::nullopt, [] { AppendSerial(kBank, "Notes", "a"); }, "Notes1=a\r\n",
       "Notes1"},
      {"simple add serial", "Notes1=old\r\nNotes2=b\r\n", [] { SimpleAddSerial(kBank, "Notes", "new", 1); },
       "Notes2=b\r\nNotes1=new\r\n", "Notes1"},
      {"simple add serial to a new databank", std::nullopt, [] { SimpleAddSerial(kBank, "Notes", "new", 1); },
       "Notes1=new\r\n", "Notes1"},
      {"remove serial value", "Notes1=x\r\nNotes2=y\r\n", [] { RemoveSerialValue(kBank, "Notes", "x"); },
       "Notes1=y\r\n", "Notes1"},
      {"remove serial value, a longer value moved", "Notes1=a\r\nNotes2=b\r\nNotes3=a longer value\r\n",
       [] { RemoveSerialValue(kBank, "Notes", "b"); }, "Notes1=a\r\nNotes2=a longer value\r\n", "Notes2"},
      {"create over a damaged one", "TDS = 14:23:45 07-05-2003\r\n", [] { CreateDatabank(kBank); },
       "TDS = 14:23:45 07-05-2003\r\nINTERNAL FLAG=EXISTS!\r\n", "INTERNAL FLAG"},
  };
}

class FaultSweepTest : public DataTest {
 protected:
  FaultSweepTest() : faults(env), scoped(faults) { env.CreateFolders("C:\\DB"); }

  void Restore(const WriteCase& c) {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    DataModule().IOLogOn = log_on;
    std::filesystem::remove_all(env.Host("C:\\DB"));
    std::filesystem::remove_all(env.Host("C:\\TEMP"));
    env.CreateFolders("C:\\DB");
    env.CreateFolders("C:\\TEMP");
    if (c.before) env.WriteFile(kBank, *c.before);
    // The module reads the databank once before the fault, as a running program has.
    if (c.before) Query(kBank, c.probe);
  }

  static std::vector<std::string> Entries(const std::string& host_folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host_folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::optional<std::string> Content() {
    if (!std::filesystem::exists(env.Host(kBank))) return std::nullopt;
    return env.ReadFile(kBank);
  }

  // Runs the case with the fault that `arm` sets.
  void RunOnce(const WriteCase& c, const std::string& where, const std::function<void()>& arm) {
    Restore(c);
    arm();
    const bool failed = vek::testing::ReportsFailure(c.run);
    faults.ClearFaults();
    const std::optional<std::string> content = Content();
    const bool old = content == c.before;
    EXPECT_TRUE(old || content == c.after) << c.label << where << ": " << content.value_or("(none)");
    EXPECT_EQ(failed, old) << c.label << where << " (failure reported iff the change is absent)";
    // The databank's lock file may stay beside it, never without it.
    std::vector<std::string> beside = Entries(env.Host("C:\\DB"));
    if (content) beside.erase(std::remove(beside.begin(), beside.end(), ".Bank.lock"), beside.end());
    EXPECT_EQ(beside, content ? std::vector<std::string>{"Bank"} : std::vector<std::string>{})
        << c.label << where;
    // A failed write cleans up after itself. (After a write that took effect, a swap
    // copy whose removal failed is logged and left to the next rewrite's timeout.)
    if (failed) {
      EXPECT_EQ(Entries(env.Host("C:\\TEMP")), std::vector<std::string>{}) << c.label << where;
    }
    // What the module reads now, caches and all, is what the file holds.
    const std::string read = Query(kBank, c.probe);
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    DataModule().CachingOff = true;
    EXPECT_EQ(read, Query(kBank, c.probe)) << c.label << where;
  }

  FaultEnv faults;
  ScopedEnv scoped;
  bool log_on = false;
};

TEST_F(FaultSweepTest, EveryStepFailingAndEveryWriteCutShort) {
  for (const bool with_log : {false, true}) {
    log_on = with_log;
    for (const WriteCase& c : Cases()) {
      const std::string label = std::string(c.label) + (with_log ? ", I/O log on" : "");
      testing::SweepFaults(faults, label, [&](const std::string& where, const std::function<void()>& arm) {
        RunOnce(c, (with_log ? ", I/O log on" : "") + where, arm);
      });
    }
  }
}

}  // namespace
}  // namespace vek::data
