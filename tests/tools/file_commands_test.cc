// The vek queue, entry and log commands, run through the built binary from the test
// host's program folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/vek_runner.h"
#include "tests/support/matchers.h"

namespace vek {
namespace {

using testing::VekRun;

using ::testing::HasSubstr;
using vek::testing::MatchesRegex;

class FileCommandsTest : public ::testing::Test {
 protected:
  FileCommandsTest() {
    env_.CreateFolders("C:\\B");
    env_.CreateFolders("D:\\logs");
  }

  // Runs vek with `input` on standard input and "VEK" naming C:\TEMP; the drives of the
  // test host carry over.
  VekRun Vek(const std::vector<std::string>& arguments, const std::string& input = "") {
    return runner_.Run(arguments, input);
  }

  testing::TestEnv env_;
  testing::VekRunner runner_{env_};
};

TEST_F(FileCommandsTest, QueueRoundTrip) {
  const std::string text = "SET SOURCE = NODE9\r\nNotes,H\xE9llo\r\n---not a header";
  EXPECT_EQ(Vek({"queue", "write", "C:\\B\\In.Pof", "-"}, text).status, 0);
  EXPECT_EQ(Vek({"queue", "write", "C:\\B\\In.Pof", "second"}).status, 0);
  const VekRun top = Vek({"queue", "read-top", "C:\\B\\In.Pof"});
  EXPECT_EQ(top.status, 0);
  EXPECT_EQ(top.out, "SET SOURCE = NODE9\r\nNotes,H\xE9llo\r\n ---not a header\r\n");
  EXPECT_EQ(Vek({"queue", "delete-top", "C:\\B\\In.Pof"}).status, 0);
  EXPECT_EQ(Vek({"queue", "read-top", "C:\\B\\In.Pof"}).out, "second\r\n");
  EXPECT_EQ(Vek({"queue", "delete-top", "C:\\B\\In.Pof"}).status, 0);
  const VekRun empty = Vek({"queue", "read-top", "C:\\B\\In.Pof"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out + empty.err, "");
  EXPECT_EQ(env_.FileLength("C:\\B\\In.Pof"), 0);
  // The swap files went to the temporary folder named by "VEK" and are gone.
  EXPECT_TRUE(std::filesystem::is_empty(env_.Host("C:\\TEMP")));
}

TEST_F(FileCommandsTest, EntryComposeAndParse) {
  // The STATUS databank of this node names it NODE7.
  env_.WriteFile("C:\\FileLoc", "STATUS=C:\\STATUS\r\n");
  env_.WriteFile("C:\\STATUS", "Local ID=NODE7\r\n");
  EXPECT_EQ(Vek({"entry", "compose", "0.0.0.0", "Notes,Hi"}).out, "SET SOURCE = NODE7\r\nNotes,Hi\n");
  EXPECT_EQ(Vek({"entry", "compose", "NODE9", "-"}, "a\r\nb").out, "SET SOURCE = NODE9\r\na\r\nb\n");
  EXPECT_EQ(Vek({"entry", "parse"}, "set source=NODE9\r\nNotes,Hi\r\n").out, "NODE9\nNotes,Hi\n");
  EXPECT_EQ(Vek({"entry", "parse"}, "Notes,Hi\r\n").out, "NODE7\nNotes,Hi\r\n");
}

TEST_F(FileCommandsTest, LogWrite) {
  EXPECT_EQ(Vek({"log", "write", "D:\\logs\\run.txt", "hello"}).status, 0);
  EXPECT_THAT(env_.ReadFile("D:\\logs\\run.txt"),
              MatchesRegex("[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?\\| hello\r\n"));
}

TEST_F(FileCommandsTest, UseLogOptionKeepsThePreviousLog) {
  EXPECT_EQ(Vek({"--use-log", "queue", "write", "C:\\B\\In.Pof", "one"}).status, 0);
  EXPECT_EQ(Vek({"--use-log", "queue", "write", "C:\\B\\In.Pof", "two"}).status, 0);
  const std::string log = env_.ReadFile("C:\\PROG\\QFT_use.log");
  EXPECT_THAT(log, HasSubstr("| Wrote down (C:\\B\\In.Pof, 1):\r\n"));
  EXPECT_THAT(log, HasSubstr("| two\r\n"));
  EXPECT_THAT(env_.ReadFile("C:\\PROG\\QFT_use.log.x"), HasSubstr("| one\r\n"));
}

TEST_F(FileCommandsTest, Failures) {
  const VekRun missing = Vek({"queue", "read-top", "C:\\B\\Missing.Pof"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("vek: file not found: C:\\B\\Missing.Pof"));
  EXPECT_EQ(Vek({"entry", "parse"}, "SET SOURCE = A").status, 1);
  EXPECT_EQ(Vek({"queue", "write", "C:\\B\\In.Pof"}).status, 2);
}

}  // namespace
}  // namespace vek
