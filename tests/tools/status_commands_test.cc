// The `vek status` commands, run as real processes: a copy of the built vek binary in the
// test's program folder C:\PROG, so that its path record and STATUS.log land there.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/support/status_log_lines.h"
#include "tests/support/test_env.h"
#include "tests/support/vek_runner.h"

namespace vek {
namespace {

using Outcome = testing::VekRun;

namespace fs = std::filesystem;

class StatusCommandsTest : public ::testing::Test {
 protected:
  StatusCommandsTest() { env_.WriteFile(kStatus, "Local ID=NODE7\r\n"); }

  Outcome Vek(const std::vector<std::string>& arguments, int timeout_seconds = 30) {
    return runner_.Run(arguments, "", timeout_seconds);
  }

  // An executable shell script at a system path (POSIX hosts).
  [[maybe_unused]] void WriteScript(const std::string& path, const std::string& body) {
    env_.WriteFile(path, "#!/bin/sh\nset -e\nvek='" + runner_.binary() + "'\n" + body);
    fs::permissions(env_.Host(path), fs::perms::owner_all, fs::perm_options::add);
  }

  // Log texts of C:\PROG\STATUS.log without their date and time prefix.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    std::stringstream log(env_.ReadFile("C:\\PROG\\STATUS.log"));
    std::string line;
    while (std::getline(log, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t bar = line.find("| ");
      texts.push_back(bar == std::string::npos ? "(no prefix) " + line : line.substr(bar + 2));
    }
    return texts;
  }

  static constexpr char kStatus[] = "C:\\TEMP\\STATUS";
  testing::TestEnv env_;
  testing::VekRunner runner_{env_};
};

TEST_F(StatusCommandsTest, CommandsWriteAndReadTheRecords) {
  const struct {
    std::vector<std::string> arguments;
    std::string out;
    int status;  // a test answering False exits 1, as systemctl is-active does
  } steps[] = {
      {{"status", "local-id"}, "NODE7\n", 0},
      {{"status", "pulse"}, "1000\n", 0},
      {{"status", "is-installed", "Board"}, "False\n", 1},
      {{"status", "register", "Board"}, "", 0},
      {{"status", "is-running", "Board"}, "True\n", 0},
      {{"status", "is-installed", "Board"}, "True\n", 0},
      {{"status", "run-path", "Board"}, env_.Host("C:\\PROG") + "\\vek.EXE\n", 0},
      {{"status", "info", "Board", "colour", "dark blue"}, "", 0},
      {{"status", "info", "Board", "colour"}, "dark blue\n", 0},
      {{"status", "unregister", "Board"}, "", 0},
      {{"status", "is-running", "Board"}, "False\n", 1},
      {{"status", "info", "Board", " ", "x"}, "", 2},
  };
  for (const auto& step : steps) {
    const Outcome outcome = Vek(step.arguments);
    EXPECT_EQ(outcome.status, step.status) << step.arguments[1] << ": " << outcome.err;
    EXPECT_EQ(outcome.out, step.out) << step.arguments[1];
  }
  EXPECT_TRUE(std::regex_match(Vek({"status", "run-date", "Board"}).out,
                               std::regex("\\d\\d-\\d\\d-\\d{4}\n")));
  EXPECT_TRUE(std::regex_match(Vek({"status", "run-time", "Board"}).out,
                               std::regex("\\d\\d:\\d\\d:\\d\\d\n")));
  EXPECT_NE(env_.ReadFile(kStatus).find("Pulse=1000\r\n"), std::string::npos);
  const std::string list = Vek({"status", "list"}).out;
  EXPECT_EQ(list.rfind("Local ID\tNODE7\n", 0), 0u) << list;
  EXPECT_NE(list.find("Board running\tNo\n"), std::string::npos) << list;
}

TEST_F(StatusCommandsTest, BadArgumentsAndFailuresAreReported) {
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"status", "run", "Board", "six"}, 2},
      {{"status", "ensure-running", "Board", "6x"}, 2},
      {{"status", "info", "Board"}, 2},
      {{"status", "run", "Nobody", "6"}, 1},  // no path record: nothing to start
  };
  for (const auto& c : cases) {
    const Outcome outcome = Vek(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments[1] << " " << c.arguments.back();
    EXPECT_EQ(outcome.err.rfind("vek: ", 0), 0u) << outcome.err;
  }
}

TEST_F(StatusCommandsTest, LookUpsWithoutAnAnswerExitOneAndAMissingDatabankIsAnError) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"status", "info", "Board", "colour"}, {"status", "run-path", "Nobody"}}) {
    const Outcome outcome = Vek(arguments);
    EXPECT_EQ(outcome.status, 1) << arguments[1];
    EXPECT_EQ(outcome.out + outcome.err, "") << arguments[1];
  }
  env_.WriteFile(kStatus, "Pulse=1000\r\n");
  EXPECT_EQ(Vek({"status", "local-id"}).status, 1);
  env_.DeleteFile(kStatus);
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"status", "local-id"}, {"status", "is-running", "Board"}, {"status", "run-date", "Board"}}) {
    const Outcome outcome = Vek(arguments);
    EXPECT_EQ(outcome.status, 1) << arguments[1];
    EXPECT_NE(outcome.err.find("C:\\TEMP\\STATUS"), std::string::npos) << outcome.err;
  }
  EXPECT_FALSE(env_.Exists(kStatus));
}

TEST_F(StatusCommandsTest, StatusLogOptionKeepsThePreviousLog) {
  ASSERT_EQ(Vek({"--status-log", "status", "local-id"}).status, 0);
  ASSERT_EQ(Vek({"--status-log", "status", "is-running", "Board"}).status, 1);
  EXPECT_EQ(LogTexts().back(), "Determined if [Board] is running as [False]");
  const std::string previous = env_.ReadFile("C:\\PROG\\STATUS.log.x");
  EXPECT_NE(previous.find("| Retrieved local ID as [NODE7]\r\n"), std::string::npos) << previous;
}

// The two tests below start shell scripts as the programs that register late and repair;
// the Windows host starts .exe files only. (Its process start has its own test.)
#ifndef _WIN32
TEST_F(StatusCommandsTest, EnsureRunningWaitsForAProgramThatRegistersLate) {
  WriteScript("C:\\APPS\\Late", "sleep 1\nexec \"$vek\" status register Late\n");
  env_.WriteFile(kStatus, "Local ID=NODE7\r\nLate path=C:\\APPS\\Late.EXE\r\n");
  const Outcome outcome = Vek({"--status-log", "status", "ensure-running", "Late", "6"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> log = LogTexts();
  const std::vector<std::string> opening = {
      "Located STATUS databank in [C:\\TEMP\\STATUS]",
      "Determined if [Kemptor] is installed as [False]",
      "",
      "Supposed to make sure [Late] is running...",
      "Determined if [Late] is installed as [True]",
      "Determined if [Late] is running as [False]",
      " App found not to be running",
      "Running application [Late] (path is [C:\\APPS\\Late.EXE]) in state [6]",
      "Determined if [Late] is running as [False]",
      " App not yet running, waiting...",
  };
  ASSERT_GT(log.size(), opening.size() + 1);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + opening.size()), opening);
  EXPECT_EQ(log[log.size() - 2], "Determined if [Late] is running as [True]");
  EXPECT_EQ(log.back(), " App now running!");
}

TEST_F(StatusCommandsTest, SizeGuardRunsARealRepairProgram) {
  // The repair program is a script that registers, keeps only the entry lines of the
  // STATUS databank and unregisters, all through the vek tool.
  const std::string status = env_.Host(kStatus);
  WriteScript("C:\\REPAIR\\Kemptor",
              "\"$vek\" status register Kemptor\n"
              "grep -a = '" + status + "' > '" + status + ".new'\n"
              "mv '" + status + ".new' '" + status + "'\n"
              "\"$vek\" status unregister Kemptor\n");
  const std::string records = "Local ID=NODE7\r\nKemptor path=C:\\REPAIR\\Kemptor.EXE\r\n";
  env_.WriteFile(kStatus, records + std::string(60000 - records.size() - 2, 'x') + "\r\n");

  const Outcome outcome = Vek({"--status-log", "status", "local-id"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "NODE7\n");
  EXPECT_LT(fs::file_size(status), 30720u);
  EXPECT_EQ(Vek({"status", "is-running", "Kemptor"}).out, "False\n");

  const std::vector<std::string> log = LogTexts();
  const std::vector<std::string> opening = testing::GuardStartsRepairLines(60000, "C:\\REPAIR\\Kemptor.EXE");
  // However far the repair had come at each check, the wait ends at a check that finds
  // the databank small and the repair program no longer running.
  const std::vector<std::string> closing = testing::GuardEndsWaitLines("NODE7");
  ASSERT_GT(log.size(), opening.size() + closing.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + opening.size()), opening);
  EXPECT_EQ(std::vector<std::string>(log.end() - closing.size(), log.end()), closing);
  EXPECT_NE(std::find(log.begin(), log.end(), " App now running!"), log.end());
}
#endif

}  // namespace
}  // namespace vek
