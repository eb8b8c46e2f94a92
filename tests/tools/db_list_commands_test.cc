// The vek db commands for serial lists, line access, creation and numbered names, run
// through the built binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

extern char** environ;

namespace vek {
namespace {

const char kBank[] = "C:\\DB\\Bank";

struct VekRun {
  int status = -1;
  std::string out;
  std::string err;
};

class DbListCommandsTest : public ::testing::Test {
 protected:
  DbListCommandsTest() {
    // A copy in C:\PROG keeps anything the tool writes to its program folder inside the
    // test host.
    const std::filesystem::path built =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vek";
    binary_ = env.Host("C:\\PROG") + "/vek";
    std::filesystem::copy_file(built, binary_);
    env.CreateFolders("C:\\DB");
  }

  // Runs `vek db WORD ARGUMENTS...` with "VEK" naming C:\TEMP and `input` on standard
  // input; the drives of the test host carry over.
  VekRun Db(const std::string& word, std::vector<std::string> arguments, const std::string& input = "") {
    const std::string in = env.root() + "/stdin", out = env.root() + "/stdout", err = env.root() + "/stderr";
    env.WriteFile(in, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    arguments.insert(arguments.begin(), {binary_, "db", word});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables{"VEK=C:\\TEMP"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (std::string(*variable).rfind("VEK=", 0) != 0) variables.push_back(*variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    VekRun run;
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, binary_.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(::waitpid(pid, &run.status, 0), pid);
    run.status = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
    run.out = env.ReadFile(out);
    run.err = env.ReadFile(err);
    return run;
  }

  testing::TestEnv env;

 private:
  std::string binary_;
};

TEST_F(DbListCommandsTest, ASessionOnOneDatabank) {
  struct Step {
    const char* word;
    std::vector<std::string> arguments;
    const char* printed;
  } steps[] = {
      {"create", {kBank}, ""},
      {"append-serial", {kBank, "Notes", "[NODE7] Hello, world"}, ""},
      {"append-serial", {kBank, "Notes", "\xE9t\xE9 = a=b"}, ""},
      {"next-serial", {kBank, "Notes"}, "3\n"},
      {"find-serial", {kBank, "notes", "\xC9T\xC9 = A=B"}, "Notes2\n"},
      {"find-serial-number", {kBank, "Notes", " [node7] hello, world "}, "1\n"},
      {"find-serial-number", {kBank, "Notes", "absent"}, "0\n"},
      {"find-entry", {kBank, "exist"}, "INTERNAL FLAG\n"},
      {"line", {kBank, "4"}, "Notes2\t\xE9t\xE9 = a=b\n"},
      {"line", {kBank, "9"}, "\t\n"},
      {"lines", {kBank}, "4\n"},
      {"add-serial", {kBank, "Notes", "Fifth", "5"}, ""},
      {"remove-serial-value", {kBank, "Notes", "[NODE7] Hello, world"}, ""},
      {"line", {kBank, "3"}, "Notes1\t\xE9t\xE9 = a=b\n"},
      {"next-serial", {kBank, "Notes"}, "2\n"},
      {"remove-all-serials", {kBank, "Notes"}, ""},
      {"lines", {kBank}, "2\n"},
      {"delete", {kBank}, ""},
      {"lines", {kBank}, "0\n"},
  };
  for (Step& step : steps) {
    const VekRun run = Db(step.word, step.arguments);
    EXPECT_EQ(run.status, 0) << step.word << ": " << run.err;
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
  EXPECT_EQ(Db("line", {kBank, "-2147483648"}).out, "\t\n");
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
