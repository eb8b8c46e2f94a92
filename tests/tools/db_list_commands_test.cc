// The vek db commands for serial lists, line access, creation and numbered names, run
// through the built binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/vek_runner.h"

namespace vek {
namespace {

using testing::VekRun;

const char kBank[] = "C:\\DB\\Bank";

class DbListCommandsTest : public ::testing::Test {
 protected:
  DbListCommandsTest() { env.CreateFolders("C:\\DB"); }

  // Runs `vek db WORD ARGUMENTS...` with `input` on standard input.
  VekRun Db(const std::string& word, std::vector<std::string> arguments, const std::string& input = "") {
    arguments.insert(arguments.begin(), {"db", word});
    return runner_.Run(arguments, input);
  }

  testing::TestEnv env;

 private:
  testing::VekRunner runner_{env};
};

TEST_F(DbListCommandsTest, ASessionOnOneDatabank) {
  struct Step {
    const char* word;
    std::vector<std::string> arguments;
    const char* printed;
    int status = 0;  // 1: no value found
  } steps[] = {
      {"create", {kBank}, ""},
      {"append-serial", {kBank, "Notes", "[NODE7] Hello, world"}, ""},
      {"append-serial", {kBank, "Notes", "\xE9t\xE9 = a=b"}, ""},
      {"next-serial", {kBank, "Notes"}, "3\n"},
      {"find-serial", {kBank, "notes", "\xC9T\xC9 = A=B"}, "Notes2\n"},
      {"find-serial-number", {kBank, "Notes", " [node7] hello, world "}, "1\n"},
      {"find-serial-number", {kBank, "Notes", "absent"}, "", 1},
      {"find-serial", {kBank, "Notes", "absent"}, "", 1},
      {"find-entry", {kBank, "absent"}, "", 1},
      {"find-entry", {kBank, "exist"}, "INTERNAL FLAG\n"},
      {"line", {kBank, "4"}, "Notes2\t\xE9t\xE9 = a=b\n"},
      {"line", {kBank, "9"}, "", 1},
      {"lines", {kBank}, "4\n"},
      {"add-serial", {kBank, "Notes", "Fifth", "5"}, ""},
      {"remove-serial-value", {kBank, "Notes", "[NODE7] Hello, world"}, ""},
      {"line", {kBank, "3"}, "Notes1\t\xE9t\xE9 = a=b\n"},
      {"next-serial", {kBank, "Notes"}, "2\n"},
      {"remove-all-serials", {kBank, "Notes"}, ""},
      {"lines", {kBank}, "2\n"},
      {"delete", {kBank}, ""},
  };
  for (Step& step : steps) {
    const VekRun run = Db(step.word, step.arguments);
    EXPECT_EQ(run.status, step.status) << step.word << ": " << run.err;
    EXPECT_EQ(run.out, step.printed) << step.word;
  }
  EXPECT_FALSE(env.Exists(kBank));
}

TEST_F(DbListCommandsTest, NumberedNames) {
  env.WriteFile("C:\\work\\1", "x");
  EXPECT_EQ(Db("free-path", {"C:\\work"}).out, "C:\\work\\2\n");
  EXPECT_EQ(Db("number-after-letters", {"COM12"}).out, "12\n");
  EXPECT_EQ(Db("number-after-letters", {"-"}, "ab-3").out, "-3\n");
  env.WriteFile(kBank, "k=a dash - here\r\n");
  EXPECT_EQ(Db("find-entry", {kBank, "-"}, " - ").out, "k\n");
}

TEST_F(DbListCommandsTest, BadNumbersAreUsageErrors) {
  for (const char* number : {"x", "1.5", "", " 1", "1 ", "2147483648", "99999999999999999999"}) {
    EXPECT_EQ(Db("line", {kBank, number}).status, 2) << number;
    const VekRun run = Db("add-serial", {kBank, "Notes", "v", number});
    EXPECT_EQ(run.status, 2) << number;
    EXPECT_NE(run.err.find("usage: vek db add-serial NAME BASE VALUE NUMBER"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(env.Exists(kBank));
  env.WriteFile(kBank, "k=v\r\n");
  EXPECT_EQ(Db("line", {kBank, "-2147483648"}).status, 1);
  EXPECT_EQ(Db("lines", {}).status, 2);
}

TEST_F(DbListCommandsTest, FailuresReachTheCaller) {
  const struct {
    const char* word;
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {"append-serial", {kBank, "No=tes", "v"}, "vek: invalid argument"},
      {"add-serial", {kBank, "Notes", "a\r\nb", "1"}, "vek: invalid argument"},
      {"number-after-letters", {"COM99999999999"}, "vek: overflow"},
      {"create", {"C:\\NoSuchFolder\\Bank"}, "vek: "},
  };
  for (const auto& c : cases) {
    const VekRun run = Db(c.word, c.arguments);
    EXPECT_EQ(run.status, 1) << c.word;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.word << ": " << run.err;
  }
  EXPECT_FALSE(env.Exists(kBank));
}

}  // namespace
}  // namespace vek
