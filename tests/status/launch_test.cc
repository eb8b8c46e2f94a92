#include "status/launch.h"


#include "platform/error.h"
#include "status/records.h"
#include "status/status_log.h"
#include "tests/status/status_fixture.h"
#include "tests/support/test_host.h"

namespace vek::status {
namespace {

class LaunchTest : public testing::StatusTest {
 protected:
  LaunchTest() { StartStatusLog(false); }

  // The log lines from the "Supposed to make sure" line on.
  std::vector<std::string> EnsureLog() {
    std::vector<std::string> log = LogTexts();
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i].rfind("Supposed to make sure", 0) == 0) {
        return std::vector<std::string>(log.begin() + i, log.end());
      }
    }
    return {};
  }
};

TEST_F(LaunchTest, RunApplicationStartsThePathRecordAndLogsTheState) {
  WriteStatus("Tool path=C:\\APPS\\Tool.EXE -q\r\n");
  RunApplication("Tool", 6);
  ASSERT_EQ(env_.started.size(), 1u);
  EXPECT_EQ(env_.started[0], std::make_pair(std::string("C:\\APPS\\Tool.EXE -q"), 6));
  EXPECT_EQ(LogTexts().back(), "Running application [Tool] (path is [C:\\APPS\\Tool.EXE -q]) in state [6]");
}

TEST_F(LaunchTest, RunApplicationWithoutAStartableProgramFails) {
  env_.fake_process_start = false;
  const char* records[] = {"Local ID=N\r\n", "Tool path=C:\\APPS\\missing.EXE\r\n"};
  for (const char* record : records) {
    WriteStatus(record);
    try {
      RunApplication("Tool", 6);
      FAIL() << "started " << record;
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kCannotStart) << record;
    }
  }
}

TEST_F(LaunchTest, EnsureRunningStartsNothingWhenNotInstalledOrAlreadyRunning) {
  const struct {
    const char* records;
    std::vector<std::string> log;
  } cases[] = {
      {"App running=Yes\r\n",
       {"Supposed to make sure [App] is running...", "Determined if [App] is installed as [False]",
        " App not installed"}},
      {"App path=C:\\APPS\\App.EXE\r\nApp running= yes \r\n",
       {"Supposed to make sure [App] is running...", "Determined if [App] is installed as [True]",
        "Determined if [App] is running as [True]", " App now running!"}},
  };
  for (const auto& c : cases) {
    WriteAsOutsider(kLog, "");
    WriteStatus(c.records);
    EnsureRunning("App", 6);
    EXPECT_EQ(EnsureLog(), c.log) << c.records;
    EXPECT_TRUE(env_.started.empty());
  }
}

TEST_F(LaunchTest, EnsureRunningEndsWithoutWaitingWhenTheStartRegistersAtOnce) {
  WriteStatus("App path=C:\\APPS\\App.EXE\r\nApp running=No\r\n");
  env_.on_start = [] { RegisterApplication("App"); };
  EnsureRunning("App", 6);
  EXPECT_EQ(env_.desktop.event_rounds, 0);
  const std::vector<std::string> expected = {
      "Supposed to make sure [App] is running...",
      "Determined if [App] is installed as [True]",
      "Determined if [App] is running as [False]",
      " App found not to be running",
      "Registered application [App] at [C:\\PROG\\brevant.EXE]",
      "Running application [App] (path is [C:\\APPS\\App.EXE]) in state [6]",
      "Determined if [App] is running as [True]",
      " App now running!",
  };
  EXPECT_EQ(EnsureLog(), expected);
}

TEST_F(LaunchTest, EnsureRunningHandlesEventsUntilALateRegistration) {
  // The started program registers itself during the third pass of the wait.
  WriteStatus("App path=C:\\APPS\\App.EXE\r\n");
  const double start = env_.Now().SecondsSinceMidnight();
  bool registered = false;
  env_.desktop.on_events = [&] {
    if (!registered && env_.Now().SecondsSinceMidnight() >= start + 2.2) {
      RegisterApplication("App");
      registered = true;
    }
  };
  EnsureRunning("App", 6);
  const std::vector<std::string> expected = {
      "Supposed to make sure [App] is running...",
      "Determined if [App] is installed as [True]",
      "Determined if [App] is running as [False]",
      " App found not to be running",
      "Running application [App] (path is [C:\\APPS\\App.EXE]) in state [6]",
      "Determined if [App] is running as [False]",
      " App not yet running, waiting...",
      "Determined if [App] is running as [False]",
      "Determined if [App] is running as [False]",
      "Registered application [App] at [C:\\PROG\\brevant.EXE]",
      "Determined if [App] is running as [True]",
      " App now running!",
  };
  EXPECT_EQ(EnsureLog(), expected);
  // Each pass handled events repeatedly, pausing between rounds.
  EXPECT_GT(env_.desktop.event_rounds, 3);
}

TEST_F(LaunchTest, EnsureRunningNoticesAProgramThatRegisteredAndEndedBetweenChecks) {
  // A quick program registers and unregisters within one pass: its running record never
  // reads "YES" at a check, but its login records have changed since the start.
  WriteStatus("App path=C:\\APPS\\App.EXE\r\nApp last login date=07-04-2003\r\n"
              "App last login time=10:00:00\r\n");
  bool ran = false;
  env_.desktop.on_events = [&] {
    if (ran) return;
    ran = true;
    RegisterApplication("App");
    UnregisterApplication("App");
  };
  EnsureRunning("App", 6);
  const std::vector<std::string> log = EnsureLog();
  const std::vector<std::string> expected = {
      " App not yet running, waiting...",
      "Registered application [App] at [C:\\PROG\\brevant.EXE]",
      "Unregistered application [App]",
      "Determined if [App] is running as [False]",
      " App now running!",
  };
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.end() - expected.size(), log.end()), expected);
}

TEST_F(LaunchTest, EachPassRereadsTheRunningRecordDespiteAnUnchangedStamp) {
  // The record flips to "Yes" behind an unchanged file stamp (same length, same
  // modification time): only dropping the cached value lets the wait see it.
  WriteStatus("App path=C:\\APPS\\App.EXE\r\nApp running=No \r\n");
  const std::string host = env_.Host(kStatus);
  bool flipped = false;
  env_.desktop.on_events = [&] {
    if (flipped) return;
    flipped = true;
    const int64_t before = vek::testing::ModifiedTime(host);
    env_.WriteFile(kStatus, "App path=C:\\APPS\\App.EXE\r\nApp running=Yes\r\n");
    vek::testing::SetModifiedTime(host, before);
  };
  EnsureRunning("App", 6);
  EXPECT_EQ(EnsureLog().back(), " App now running!");
}

}  // namespace
}  // namespace vek::status
