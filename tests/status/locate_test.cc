#include "status/locate.h"

#include <algorithm>
#include <functional>

#include "data/query.h"
#include "status/launch.h"
#include "status/records.h"
#include "status/status_log.h"
#include "tests/status/status_fixture.h"
#include "tests/support/status_log_lines.h"

namespace vek::status {
namespace {

constexpr char kRepairPath[] = "Kemptor path=C:\\REPAIR\\Kemptor.EXE\r\n";

class LocateTest : public testing::StatusTest {
 protected:
  // A STATUS databank of exactly `size` bytes: `records`, then a filler line.
  static std::string StatusOfSize(int64_t size, const std::string& records = kRepairPath) {
    const size_t filler = static_cast<size_t>(size) - records.size() - 2;
    return records + std::string(filler, 'x') + "\r\n";
  }

  // Keeps the entry lines of the STATUS databank and refills it to `size` bytes.
  void ResizeStatus(int64_t size) {
    const std::string bytes = env_.ReadFile(kStatus);
    std::string records;
    size_t start = 0;
    while (start < bytes.size()) {
      const size_t end = bytes.find("\r\n", start);
      const std::string line = bytes.substr(start, end - start);
      if (line.find('=') != std::string::npos) records += line + "\r\n";
      start = end + 2;
    }
    WriteStatus(StatusOfSize(size, records));
  }

  double Clock() { return env_.Now().SecondsSinceMidnight(); }
  // Fake seconds slept so far; unlike the clock, it does not wrap at midnight.
  double Elapsed() { return env_.slept_milliseconds / 1000.0; }

  // Plays the repair program on the fake clock: once started, it registers itself at the
  // next round of pending events; three seconds later it leaves the databank at `leaves`
  // bytes and unregisters; with `later` set, another three seconds on the databank
  // shrinks to that size (an outside cleanup after the repair program has ended).
  void InstallRepair(int64_t leaves, int64_t later = 0) {
    env_.on_start = [this] { phase_ = Phase::kStarted; };
    env_.desktop.on_events = [this] {
      if (phase_ != Phase::kStarted) return;
      RegisterApplication(kRepairApplication);
      phase_ = Phase::kRunning;
      step_at_ = Elapsed() + 3;
    };
    env_.on_sleep = [this, leaves, later] {
      if (phase_ == Phase::kRunning && Elapsed() >= step_at_) {
        ResizeStatus(leaves);
        UnregisterApplication(kRepairApplication);
        phase_ = later > 0 ? Phase::kStopped : Phase::kDone;
        step_at_ = Elapsed() + 3;
      } else if (phase_ == Phase::kStopped && Elapsed() >= step_at_) {
        ResizeStatus(later);
        phase_ = Phase::kDone;
        shrunk_at_ = Elapsed();
      }
    };
  }

  std::vector<std::string> Waited() {
    const auto log = LogTexts();
    auto problem = std::find(log.begin(), log.end(), "Problem. Starting Kemptor program.");
    return std::vector<std::string>(problem, log.end());
  }

  enum class Phase { kIdle, kStarted, kRunning, kStopped, kDone };
  Phase phase_ = Phase::kIdle;
  double step_at_ = 0;
  double shrunk_at_ = 0;
};

TEST_F(LocateTest, WithoutAStatusKeyTheDefaultIsWrittenForLaterProcesses) {
  LocateStatusDatabank();
  EXPECT_EQ(StatusModule().StatusPath, kStatus);
  EXPECT_EQ(data::Query(kLocations, "STATUS"), kStatus);

  // A later process with another temporary folder finds the recorded location.
  ResetModules();
  data::DataModule().DatabankTempDir = "C:\\ELSEWHERE";
  EXPECT_EQ(RetrieveLocalID(), "");
  EXPECT_EQ(StatusModule().StatusPath, kStatus);
}

TEST_F(LocateTest, TheLocationsKeyNamesTheDatabank) {
  WriteAsOutsider(kLocations, "STATUS = C:\\NODE\\STATUS\r\n");
  WriteAsOutsider("C:\\NODE\\STATUS", "Local ID=NODE7\r\n");
  EXPECT_EQ(RetrieveLocalID(), "NODE7");
  EXPECT_EQ(StatusModule().StatusPath, "C:\\NODE\\STATUS");
}

TEST_F(LocateTest, FirstOperationLogsLocationInstalledCheckAndEmptyLine) {
  StartStatusLog(false);
  WriteStatus(StatusOfSize(30720));
  EXPECT_EQ(RetrieveLocalID(), "");
  const std::vector<std::string> expected = {
      "Located STATUS databank in [C:\\TEMP\\STATUS]",
      "Determined if [Kemptor] is installed as [True]",
      "Databank size [30720]",
      "",
      "Retrieved local ID as []",
  };
  EXPECT_EQ(LogTexts(), expected);
  EXPECT_TRUE(env_.desktop.warnings.empty());
  EXPECT_TRUE(env_.started.empty());
}

TEST_F(LocateTest, GuardMeasuresTheFileThatQueryReads) {
  // "\STATUS" names a file in the databank temporary folder; taken as a plain path it
  // would name another (missing) file at the drive root.
  WriteAsOutsider(kLocations, "STATUS=\\STATUS\r\n");
  WriteStatus(StatusOfSize(30721));
  InstallRepair(20000);
  StartStatusLog(false);
  RetrieveLocalID();
  EXPECT_EQ(LogTexts()[2], "Databank size [30721]");
  EXPECT_EQ(env_.desktop.warnings.size(), 1u);
}

TEST_F(LocateTest, GuardNeedsARepairProgramRecord) {
  const char* records[] = {"Local ID=NODE7\r\n", "Kemptor path=   \r\nLocal ID=NODE7\r\n"};
  for (const char* record : records) {
    ResetModules();
    data::DataModule().DatabankTempDir = "C:\\TEMP";
    StartStatusLog(false);
    WriteStatus(StatusOfSize(40000, record));
    EXPECT_EQ(RetrieveLocalID(), "NODE7");
    const std::vector<std::string> expected = {
        "Located STATUS databank in [C:\\TEMP\\STATUS]",
        "Determined if [Kemptor] is installed as [False]",
        "",
        "Retrieved local ID as [NODE7]",
    };
    EXPECT_EQ(LogTexts(), expected) << record;
    EXPECT_TRUE(env_.desktop.warnings.empty());
  }
}

TEST_F(LocateTest, WithoutAStatusDatabankTheGuardDoesNothing) {
  LocateStatusDatabank();
  EXPECT_TRUE(env_.desktop.warnings.empty());
  EXPECT_FALSE(env_.Exists(kStatus));
}

TEST_F(LocateTest, OverTheLimitWarnsStartsTheRepairAndWaitsForIt) {
  InstallRepair(20000);
  WriteStatus(StatusOfSize(30721));
  StartStatusLog(false);
  RetrieveLocalID();

  ASSERT_EQ(env_.desktop.warnings.size(), 1u);
  EXPECT_EQ(env_.desktop.warnings[0].first, "VEK STATUS subsystem");
  EXPECT_EQ(env_.desktop.warnings[0].second,
            "The STATUS databank size has been determined to be too big (over 30k), which would "
            "otherwise cause this application to stop responding. \r\n\r\nThis application "
            "will now wait until the error is repaired and then resume loading.\r\n\r\n"
            "Press OK to begin.");
  ASSERT_EQ(env_.started.size(), 1u);
  EXPECT_EQ(env_.started[0], std::make_pair(std::string("C:\\REPAIR\\Kemptor.EXE"), 6));

  const std::vector<std::string> log = LogTexts();
  std::vector<std::string> opening = vek::testing::GuardStartsRepairLines(30721, "C:\\REPAIR\\Kemptor.EXE");
  opening.insert(opening.end(), {
                                    "Determined if [Kemptor] is running as [False]",
                                    " App not yet running, waiting...",
                                    "Registered application [Kemptor] at [C:\\PROG\\brevant.EXE]",
                                    "Determined if [Kemptor] is running as [True]",
                                    " App now running!",
                                });
  std::vector<std::string> closing = vek::testing::GuardEndsWaitLines("");
  closing.insert(closing.begin(), "Unregistered application [Kemptor]");
  ASSERT_GT(log.size(), opening.size() + closing.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + opening.size()), opening);
  EXPECT_EQ(std::vector<std::string>(log.end() - closing.size(), log.end()), closing);
  // In between, each check of the wait finds the repair program still running.
  const std::vector<std::string> middle(log.begin() + opening.size(), log.end() - closing.size());
  ASSERT_FALSE(middle.empty());
  for (size_t i = 0; i < middle.size(); ++i) {
    EXPECT_EQ(middle[i], i % 2 == 0 ? "Waiting..." : "Determined if [Kemptor] is running as [True]");
  }
}

TEST_F(LocateTest, WaitChecksOnceASecondAndEndsWhenTheRepairStops) {
  // 40000 bytes: the wait ends at the first check after the repair program stopped,
  // although the databank is still over the guard limit; the next process warns again.
  InstallRepair(40000);
  WriteStatus(StatusOfSize(40000));
  StartStatusLog(false);
  RetrieveLocalID();

  std::vector<double> checks;
  for (const auto& line : LogLines()) {
    if (line.text == "Waiting...") checks.push_back(line.seconds);
  }
  ASSERT_GE(checks.size(), 3u);
  for (size_t i = 1; i < checks.size(); ++i) {
    EXPECT_GE(checks[i] - checks[i - 1], 0.5);
    EXPECT_LE(checks[i] - checks[i - 1], 1.5);
  }
  EXPECT_EQ(LogTexts().back(), "Retrieved local ID as []");

  ResetModules();
  data::DataModule().DatabankTempDir = "C:\\TEMP";
  InstallRepair(40000);
  RetrieveLocalID();
  EXPECT_EQ(env_.desktop.warnings.size(), 2u);
}

// The wait for the repair program is bounded: a repair program that ends leaving the
// databank too big, one that never ends and one that never starts are each reported
// once, and the operation goes on.
TEST_F(LocateTest, ARepairThatCannotHelpIsReportedOnceAndTheOperationGoesOn) {
  const struct {
    const char* label;
    std::function<void()> install;
    const char* reason;
    double seconds;  // about how long the guard waited
  } cases[] = {
      {"left too big", [this] { InstallRepair(52000); }, "it is still too big after the Kemptor program ended", 4},
      {"never ends",
       [this] {
         env_.on_start = [] { RegisterApplication(kRepairApplication); };
       },
       "the Kemptor program still runs after 120 seconds", kRepairWaitSeconds},
      {"never starts", [] {}, "the Kemptor program did not start", kStartWaitSeconds},
  };
  for (const auto& c : cases) {
    ResetModules();
    data::DataModule().DatabankTempDir = "C:\\TEMP";
    env_.desktop.warnings.clear();
    env_.slept_milliseconds = 0;
    env_.on_start = nullptr;
    env_.on_sleep = nullptr;
    env_.desktop.on_events = nullptr;
    phase_ = Phase::kIdle;
    WriteStatus(StatusOfSize(60000));
    c.install();
    StartStatusLog(false);
    RetrieveLocalID();
    const std::string reported =
        std::string("The STATUS databank could not be repaired (") + c.reason + "). This application goes on.";
    ASSERT_EQ(env_.desktop.warnings.size(), 2u) << c.label;
    EXPECT_EQ(env_.desktop.warnings[1].second, reported) << c.label;
    const std::vector<std::string> log = LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), reported), 1) << c.label;
    EXPECT_EQ(log.back(), "Retrieved local ID as []") << c.label;
    EXPECT_NEAR(Elapsed(), c.seconds, 3) << c.label;
  }
}

TEST_F(LocateTest, AQuickRepairDoesNotHoldUpTheGuard) {
  // The repair program registers, shrinks the databank and unregisters before the
  // guard's first check of its running record.
  env_.on_start = [this] {
    RegisterApplication(kRepairApplication);
    ResizeStatus(20000);
    UnregisterApplication(kRepairApplication);
  };
  WriteStatus(StatusOfSize(60000));
  StartStatusLog(false);
  RetrieveLocalID();
  const std::vector<std::string> waited = Waited();
  const std::vector<std::string> closing = vek::testing::GuardEndsWaitLines("");
  ASSERT_GE(waited.size(), closing.size());
  EXPECT_EQ(std::vector<std::string>(waited.end() - closing.size(), waited.end()), closing);
}

TEST_F(LocateTest, WaitsAcrossMidnight) {
  LocalDateTime late = env_.Now();
  late.hour = 23;
  late.minute = 59;
  late.second = 58;
  late.nanosecond = 500000000;
  env_.SetNow(late);
  InstallRepair(20000);
  WriteStatus(StatusOfSize(40000));
  RetrieveLocalID();
  EXPECT_LT(Clock(), 60.0);
  EXPECT_EQ(env_.desktop.warnings.size(), 1u);
}

TEST_F(LocateTest, TheRepairProgramRegistersWithoutBeingHeldByTheGuard) {
  // The repair program's own first STATUS operation: it must not warn, start itself
  // again or wait for itself.
  WriteStatus(StatusOfSize(60000));
  StartStatusLog(false);
  RegisterApplication("Kemptor");
  UnregisterApplication("Kemptor");
  EXPECT_TRUE(env_.desktop.warnings.empty());
  EXPECT_TRUE(env_.started.empty());
  const std::vector<std::string> expected = {
      "Located STATUS databank in [C:\\TEMP\\STATUS]",
      "",
      "Registered application [Kemptor] at [C:\\PROG\\brevant.EXE]",
      "Unregistered application [Kemptor]",
  };
  EXPECT_EQ(LogTexts(), expected);
}

TEST_F(LocateTest, StartStatusLogClearsOrKeepsOnePreviousCopy) {
  const std::string previous = std::string(kLog) + ".x";
  StartStatusLog(false);
  EXPECT_FALSE(env_.Exists(kLog));
  EXPECT_TRUE(StatusModule().StatusLogOn);

  WriteAsOutsider(kLog, "first\r\n");
  StartStatusLog(true);
  WriteAsOutsider(kLog, "second\r\n");
  StartStatusLog(true);
  EXPECT_FALSE(env_.Exists(kLog));
  EXPECT_EQ(env_.ReadFile(previous), "second\r\n");

  WriteAsOutsider(kLog, "third\r\n");
  StartStatusLog(false);
  EXPECT_FALSE(env_.Exists(kLog));
  EXPECT_EQ(env_.ReadFile(previous), "second\r\n");
}

}  // namespace
}  // namespace vek::status
