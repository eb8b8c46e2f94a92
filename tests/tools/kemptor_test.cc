#include "tools/kemptor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data/module_state.h"
#include "data/query.h"
#include "platform/error.h"
#include "status/locate.h"
#include "tests/support/store_fixture.h"
#include "tests/tools/tool_modules.h"
#include "tests/support/test_env.h"

namespace vek::cluster {
namespace {

// Joins lines with CR LF after each.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(KemptorShrinkTest, CompactsWithoutDroppingRecordsWhenSmallEnough) {
  const std::string before = Lines({
      "Local ID = NODEA",
      "",
      "   ",
      "Brevant running=Yes   ",     // filler left by an in-place write
      "brevant RUNNING=No",         // repeated key: Query reads the first line
      "Old path=",                  // empty value: absent
      "OLD PATH=C:\\old.EXE",       // a later line of an absent key stays absent
      "a note without equals  ",    // not an entry: kept as it is
      "= stray",                    // empty key
      "Pulse=1000",
  });
  const StatusShrink shrink = ShrinkStatusText(before, status::kGuardLimit);
  EXPECT_EQ(shrink.text, Lines({"Local ID=NODEA", "Brevant running=Yes",
                                "a note without equals  ", "Pulse=1000"}));
  EXPECT_TRUE(shrink.dropped_applications.empty());
}

TEST(KemptorShrinkTest, DropsStoppedApplicationsOldestLoginFirstUntilSmallEnough) {
  const std::vector<std::string> keep = {
      "Local ID=NODEA",
      "Pulse=1000",
      "Brevant running=Yes",
      "Brevant last login date (DDMMMYYYY)=01Jan1999",  // oldest, but running
      "Brevant last login time (HH:MM:SS)=08:00:00",
      "Mid running=No",
      "Mid last login date (DDMMMYYYY)=05Jul2003",  // the board's own date form
      "Mid last login time (HH:MM:SS)=09:00:00",
      "New running=No",
      "New last login date=07-06-2003",
      "New last login time=10:00:00",
  };
  const std::vector<std::string> ghost = {"Ghost running=No", "Ghost path=C:\\g.EXE"};  // no login
  const std::vector<std::string> old = {
      "Old running=no",
      "Old last login date=07-05-2003",
      "Old last login time=08:59:59",  // a second before Mid on the same day
      "Old path=C:\\o.EXE",
  };
  std::vector<std::string> all = ghost;
  all.insert(all.end(), keep.begin(), keep.end());
  all.insert(all.end(), old.begin(), old.end());
  const std::string expected = Lines(keep);

  // The limit admits exactly what stays once Ghost and Old are gone.
  const StatusShrink shrink =
      ShrinkStatusText(Lines(all), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(shrink.text, expected);
  EXPECT_EQ(shrink.dropped_applications, (std::vector<std::string>{"Ghost", "Old"}));
}

TEST(KemptorShrinkTest, NeverDropsLocalIdPulseOrRecordsOfRunningApplications) {
  const std::string before = Lines({
      "Local running=No",  // an application whose prefix covers "Local ID"
      "Local ID=NODEA",
      "Local path=C:\\l.EXE",
      "Pulse=1000",
      "Relay running=No",
      "Relay path=C:\\r.EXE",
      "Relay Monitor running= yes ",  // running, and its keys begin with "Relay "
      "Relay Monitor path=C:\\m.EXE",
      "Kemptor running=Yes",
      "Kemptor path=C:\\k.EXE",
  });
  const StatusShrink shrink = ShrinkStatusText(before, 0);
  EXPECT_EQ(shrink.text, Lines({"Local ID=NODEA", "Pulse=1000", "Relay Monitor running=yes",
                                "Relay Monitor path=C:\\m.EXE", "Kemptor running=Yes",
                                "Kemptor path=C:\\k.EXE"}));
  EXPECT_EQ(shrink.dropped_applications, (std::vector<std::string>{"Local", "Relay"}));
}

// A node whose STATUS databank has outgrown the guard's limit, with Kemptor installed,
// the board running, and many stopped applications with old logins.
class KemptorRepairTest : public testing::StoreFixture<> {
 protected:
  KemptorRepairTest()
      : StoreFixture(vek::tools::ResetToolModules) {}

  void SetUp() override {
    env_.SetExecutableBaseName("Kemptor");
    // Were the size guard to run here, it would wait for a Kemptor that never starts.
    env_.desktop.on_warning = [] { throw std::runtime_error("the size guard ran"); };
    env_.WriteFile("C:\\FileLoc", "STATUS=C:\\VEK\\STATUS\r\n");
    std::vector<std::string> lines = {
        "Local ID=NODEA", "Pulse=1000", "Kemptor running=No", "Kemptor path=C:\\PROG\\Kemptor.EXE",
        "Brevant running=Yes", "Brevant last login date (DDMMMYYYY)=01Jan1990"};
    for (int i = 1; i <= 400; ++i) {
      const std::string name = "Old" + std::to_string(i);
      lines.push_back(name + " running=No   ");
      lines.push_back(name + " last login date=01-01-" + std::to_string(1990 + i % 10));
      lines.push_back(name + " path=C:\\Programs\\" + name + ".EXE");
      lines.push_back("");
    }
    env_.WriteFile(kStatus, Lines(lines));
  }

  std::string Status(const std::string& key) { return data::Query(kStatus, key); }

  static constexpr char kStatus[] = "C:\\VEK\\STATUS";
  testing::TestEnv& env_ = env;
};

TEST_F(KemptorRepairTest, ShrinksBelowTheLimitWithoutStartingItselfAndReportsDone) {
  ASSERT_GT(env_.FileLength(kStatus), status::kGuardLimit);
  const RepairResult result = RepairStatus();

  // Locating the databank must not run the size guard, which would start Kemptor again.
  EXPECT_TRUE(env_.started.empty());
  EXPECT_TRUE(env_.desktop.warnings.empty());
  EXPECT_EQ(result.status_path, kStatus);
  EXPECT_EQ(result.size_after, env_.FileLength(kStatus));
  EXPECT_LE(result.size_after, status::kGuardLimit);
  EXPECT_GT(result.size_before, status::kGuardLimit);
  EXPECT_EQ(Status("Kemptor running"), "No");
  EXPECT_EQ(Status("Local ID"), "NODEA");
  EXPECT_EQ(Status("Pulse"), "1000");
  EXPECT_EQ(Status("Brevant last login date (DDMMMYYYY)"), "01Jan1990");
  // Logins of 1990 go first; the newest ones stay.
  EXPECT_EQ(Status("Old10 running"), "");
  EXPECT_EQ(Status("Old9 running"), "No");
  ASSERT_FALSE(result.dropped_applications.empty());
  EXPECT_EQ(result.dropped_applications.front(), "Old10");
}

// On a node not set up there is nothing to repair: the missing piece is named and
// nothing is made, neither the locations databank nor a STATUS databank.
TEST_F(KemptorRepairTest, OnANodeNotSetUpNothingIsMadeAndTheMissingPieceIsNamed) {
  const struct {
    const char* locations;  // nullptr: no locations databank
    const char* reason;
  } cases[] = {
      {nullptr, "no STATUS databank to repair, and no locations databank C:\\FileLoc"},
      {"Pulse=1000\r\n", "no STATUS databank to repair"},
      {"STATUS=C:\\VEK\\Missing\r\n", "no STATUS databank to repair"},
  };
  for (const auto& c : cases) {
    vek::tools::ResetToolModules();
    // As the program sets it before the repair.
    data::DataModule().DatabankTempDir = "C:\\TEMP";
    if (env_.Exists("C:\\FileLoc")) env_.DeleteFile("C:\\FileLoc");
    if (c.locations != nullptr) env_.WriteFile("C:\\FileLoc", c.locations);
    try {
      RepairStatus();
      ADD_FAILURE() << "repaired without a STATUS databank";
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kFileNotFound);
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    EXPECT_EQ(env_.Exists("C:\\FileLoc"), c.locations != nullptr);
    if (c.locations != nullptr) {
      EXPECT_EQ(env_.ReadFile("C:\\FileLoc"), c.locations);
    }
    EXPECT_FALSE(env_.Exists("C:\\TEMP\\STATUS"));
    EXPECT_FALSE(env_.Exists("C:\\VEK\\Missing"));
  }
}

TEST_F(KemptorRepairTest, InstallRecordsThePathAndNotRunningWithoutTheGuard) {
  env_.SetProgramFolder("C:\\BOARD");
  InstallKemptor();
  EXPECT_TRUE(env_.started.empty());
  EXPECT_EQ(Status("Kemptor path"), "C:\\BOARD\\Kemptor.EXE");
  EXPECT_EQ(Status("Kemptor running"), "No");
}

}  // namespace
}  // namespace vek::cluster
