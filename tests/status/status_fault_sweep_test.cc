// The writes of the application registry under every fault of the sweep, with the logs
// on and off: the STATUS
// databank holds whole records only, each of them old or new; a write reported done is
// all in the file, and a failure is reported only for a change that is not all in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/module_state.h"
#include "platform/error.h"
#include "platform/lines.h"
#include "platform/write_durability.h"
#include "status/module_state.h"
#include "status/records.h"
#include "tests/status/status_fixture.h"
#include "tests/support/fault_env.h"

namespace vek::status {
namespace {

using vek::testing::FaultEnv;

const char kBefore[] = "Local ID=NODE7\r\nBoard running=YES\r\nBoard last login date=01-01-2001\r\n"
                       "Board path=C:\\OLD\\brevant.EXE\r\nBoard Colour=red\r\nPulse=0\r\n";

struct RegistryWrite {
  const char* label;
  std::function<void()> run;
};

std::vector<std::string> LinesOf(const std::string& content) {
  std::vector<std::string> lines;
  LineScanner scanner(content);
  std::string_view line;
  while (scanner.Next(line)) lines.emplace_back(line);
  return lines;
}

class StatusFaultSweepTest : public testing::StatusTest {
 protected:
  StatusFaultSweepTest() : faults(env_), scoped(faults) {}

  void Restore() {
    data::ResetDataModule();
    ResetStatusModule();
    data::DataModule().DatabankTempDir = "C:\\TEMP";
    data::DataModule().IOLogOn = logs_on;
    StatusModule().StatusLogOn = logs_on;
    std::filesystem::remove_all(env_.Host("C:\\TEMP"));
    env_.CreateFolders("C:\\TEMP");
    env_.SetNow(LocalDateTime{2003, 5, 7, 14, 23, 45, 0});
    WriteStatus(kBefore);
    // Located and read once before the fault, as in a running program.
    IsRunning("Board");
  }

  std::string Content() { return env_.ReadFile(kStatus); }

  // The files in the temporary folder (which holds STATUS) other than STATUS itself and
  // its lock file, which stays for the next lock.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(env_.Host("C:\\TEMP"))) {
      const std::string name = entry.path().filename().string();
      if (name != "STATUS" && name != ".STATUS.lock") names.push_back(name);
    }
    return names;
  }

  FaultEnv faults;
  ScopedEnv scoped;
  bool logs_on = false;
};

TEST_F(StatusFaultSweepTest, RegistryWritesUnderEveryFault) {
  const std::vector<RegistryWrite> writes = {
      {"register", [] { RegisterApplication("Board"); }},
      {"unregister", [] { UnregisterApplication("Board"); }},
      {"additional information", [] { RegisterAdditionalInformation("Board", "Colour", "a longer blue"); }},
      {"pulse", [] { RetrievePulse(); }},
  };
  for (const bool with_logs : {false, true}) {
    logs_on = with_logs;
    for (const RegistryWrite& write : writes) {
      Restore();
      write.run();
      const std::string after = Content();
      ASSERT_NE(after, kBefore) << write.label;
      std::set<std::string> known;
      for (const std::string& line : LinesOf(kBefore)) known.insert(line);
      for (const std::string& line : LinesOf(after)) known.insert(line);
      const std::string name = std::string(write.label) + (with_logs ? ", logs on" : "");
      vek::testing::SweepFaults(faults, name, [&](const std::string& where, const std::function<void()>& arm) {
        Restore();
        arm();
        const bool failed = vek::testing::ReportsFailure(write.run);
        const std::string content = Content();
        const std::string label = name + where;
        for (const std::string& line : LinesOf(content)) {
          EXPECT_EQ(known.count(line), 1u) << label << ": a record neither old nor new: " << line;
        }
        EXPECT_EQ(content.substr(content.size() - 2), "\r\n") << label;
        if (!failed) {
          EXPECT_EQ(content, after) << label << " (reported done)";
        } else {
          EXPECT_NE(content, after) << label << " (failure reported for a change in the file)";
          EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << label;
        }
      });
    }
  }
}

// A registration under a power failure at every step: the other records are never lost,
// and with every write durable a registration that returned is all there after it.
TEST_F(StatusFaultSweepTest, ARegistrationSurvivesAPowerFailureWhenEveryWriteIsDurable) {
  SetEveryWriteDurable(true);
  vek::testing::SweepPowerLoss(
      faults, env_.root(), [this] { Restore(); }, [] { RegisterApplication("Board"); },
      [this](const std::string& where, bool returned) {
        data::ResetDataModule();
        ResetStatusModule();
        data::DataModule().DatabankTempDir = "C:\\TEMP";
        const std::vector<std::string> lines = LinesOf(Content());
        for (const char* kept : {"Local ID=NODE7", "Board Colour=red"}) {
          EXPECT_NE(std::find(lines.begin(), lines.end(), kept), lines.end()) << where << ": lost " << kept;
        }
        if (returned) {
          EXPECT_TRUE(IsRunning("Board")) << where;
          EXPECT_EQ(RetrieveRunDate("Board"), "05-07-2003") << where;
          EXPECT_EQ(RetrieveRunPath("Board"), OwnPathRecord()) << where;
        }
      });
  SetEveryWriteDurable(false);
}

}  // namespace
}  // namespace vek::status
