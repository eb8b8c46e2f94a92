// The vek db commands, run through the built binary from the test host's program folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/vek_runner.h"

namespace vek {
namespace {

using testing::VekRun;

class DbCommandsTest : public ::testing::Test {
 protected:
  // Runs vek with "VEK" naming C:\TEMP; the drives of the test host carry over.
  VekRun Vek(const std::vector<std::string>& arguments) { return runner_.Run(arguments); }

  testing::TestEnv env_;
  testing::VekRunner runner_{env_};
};

TEST_F(DbCommandsTest, QueryPrintsTheValueOrExitsOneWithoutIt) {
  struct Case {
    const char* content;  // nullptr: no file
    const char* key;
    int status;
    const char* out;
  } cases[] = {
      {"Brevant running=Yes\r\n", "BREVANT RUNNING", 0, "Yes\n"},
      {"k=first\r\nK=second\r\n", "k", 0, "first\n"},
      {"k= caf\xe9 \r\n", "k", 0, "caf\xe9\n"},
      // No value: nothing printed and no message, so a script tells it from a failure.
      {"k=\r\nother=1\r\n", "k", 1, ""},
      {"other=1\r\n", "k", 1, ""},
      {"", "k", 1, ""},
  };
  for (const Case& c : cases) {
    env_.WriteFile("D:\\Banks\\Bank", c.content);
    const VekRun run = Vek({"db", "query", "d:\\banks\\BANK", c.key});
    EXPECT_EQ(run.status, c.status) << c.content;
    EXPECT_EQ(run.out, c.out) << c.content;
    EXPECT_EQ(run.err, "") << c.content;
  }
}

TEST_F(DbCommandsTest, LookUpsInAFileThatCannotBeReadAreErrors) {
  env_.CreateFolders("D:\\Banks\\Folder");
  env_.WriteFile("D:\\Banks\\.Hidden", "k=v\r\n");
  const std::vector<std::vector<std::string>> look_ups = {
      {"db", "query", "D:\\Banks\\Missing", "k"},   {"db", "query", "D:\\Banks\\Folder", "k"},
      {"db", "query", "D:\\Banks\\.Hidden", "k"},   {"db", "lines", "D:\\Banks\\Missing"},
      {"db", "line", "D:\\Banks\\Folder", "1"},      {"db", "find-entry", "D:\\Banks\\Missing", "v"},
      {"db", "find-serial", "D:\\Banks\\Missing", "k", "v"},
      {"db", "find-serial-number", "D:\\Banks\\Missing", "k", "v"},
  };
  for (const auto& arguments : look_ups) {
    const VekRun run = Vek(arguments);
    EXPECT_EQ(run.status, 1) << arguments[1] << " " << arguments[2];
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(env_.Host("D:\\Banks")), std::string::npos) << run.err;
  }
  EXPECT_FALSE(env_.Exists("D:\\Banks\\Missing"));
}

TEST_F(DbCommandsTest, SetRemoveAndResolve) {
  env_.WriteFile("C:\\DB\\Bank", "a=1\r\n");
  EXPECT_EQ(Vek({"db", "set", "C:\\DB\\Bank", "b", "two words"}).status, 0);
  EXPECT_EQ(Vek({"db", "set", "C:\\DB\\Bank", "a", "0"}).status, 0);
  EXPECT_EQ(env_.ReadFile("C:\\DB\\Bank"), "a=0\r\nb=two words\r\n");
  EXPECT_EQ(Vek({"db", "remove", "C:\\DB\\Bank", "A"}).status, 0);
  EXPECT_EQ(env_.ReadFile("C:\\DB\\Bank"), "b=two words\r\n");
  EXPECT_EQ(Vek({"db", "resolve", "\\Bank"}).out, "C:\\TEMP\\Bank\n");
  EXPECT_EQ(Vek({"db", "resolve", "C:\\FileLoc"}).out, "C:\\FileLoc\n");
}

TEST_F(DbCommandsTest, FailuresAndUsageErrors) {
  const VekRun refused = Vek({"db", "set", "C:\\DB\\Bank", "a=b", "v"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind("vek: invalid argument", 0), 0u) << refused.err;
  EXPECT_FALSE(env_.Exists("C:\\DB\\Bank"));
  EXPECT_EQ(Vek({"db", "set", "C:\\Missing\\Bank", "k", "v"}).status, 1);
  EXPECT_EQ(Vek({"db", "query", "C:\\DB\\Bank"}).status, 2);
}

TEST_F(DbCommandsTest, SyncOptionWritesAsWithout) {
  env_.WriteFile("C:\\DB\\Bank", "k=v\r\n");
  EXPECT_EQ(Vek({"--sync", "db", "set", "C:\\DB\\Bank", "k", "a longer value"}).status, 0);
  EXPECT_EQ(Vek({"--sync", "db", "set", "C:\\DB\\Bank", "n", "1"}).status, 0);
  EXPECT_EQ(env_.ReadFile("C:\\DB\\Bank"), "k=a longer value\r\nn=1\r\n");
}

TEST_F(DbCommandsTest, IoLogOptionLogsInTheProgramFolder) {
  env_.WriteFile("C:\\PROG\\Database_IO.log", "earlier\r\n");
  env_.WriteFile("C:\\DB\\Bank", "k=v\r\n");
  EXPECT_EQ(Vek({"--io-log", "db", "query", "C:\\DB\\Bank", "k"}).out, "v\n");
  EXPECT_EQ(env_.ReadFile("C:\\PROG\\Database_IO.log.x"), "earlier\r\n");
  const std::string log = env_.ReadFile("C:\\PROG\\Database_IO.log");
  EXPECT_NE(log.find("| Database C:\\DB\\Bank serial 1 Query [k] ==>> [v]\r\n"), std::string::npos) << log;
}

// A look-up on a databank that is not there runs its operation, so the log tells of it as
// it would in any program, and then reports the missing file.
TEST_F(DbCommandsTest, ALookUpOnAMissingDatabankLogsItsOperationAndThenFails) {
  const struct {
    std::vector<std::string> arguments;
    const char* logged;
  } cases[] = {
      {{"db", "query", "C:\\DB\\None", "k"}, "Query [k] ==>> DATABANK NOT FOUND!!\r\n"},
      {{"db", "find-entry", "C:\\DB\\None", "x"}, "FindEntry [x] ==>> []\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--io-log"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const VekRun run = Vek(arguments);
    EXPECT_EQ(run.status, 1) << c.logged;
    EXPECT_NE(run.err.find("no databank at"), std::string::npos) << run.err;
    const std::string log = env_.ReadFile("C:\\PROG\\Database_IO.log");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace vek
