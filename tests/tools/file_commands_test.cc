// The vek queue, entry and log commands, run through the built binary from the test
// host's program folder.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

extern char** environ;

namespace vek {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct VekRun {
  int status = -1;
  std::string out;
  std::string err;
};

class FileCommandsTest : public ::testing::Test {
 protected:
  FileCommandsTest() {
    // The copy in C:\PROG keeps QFT_use.log inside the test host.
    const std::filesystem::path built =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vek";
    binary_ = env_.Host("C:\\PROG") + "/vek";
    std::filesystem::copy_file(built, binary_);
    env_.CreateFolders("C:\\B");
    env_.CreateFolders("D:\\logs");
  }

  std::string ReadHost(const std::string& path) {
    std::string content;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
      std::fclose(file);
    }
    return content;
  }

  // Runs vek with `input` on standard input and "VEK" naming C:\TEMP; the drives of the
  // test host carry over.
  VekRun Vek(const std::vector<std::string>& arguments, const std::string& input = "") {
    const std::string in = env_.root() + "/stdin", out = env_.root() + "/stdout", err = env_.root() + "/stderr";
    if (std::FILE* file = std::fopen(in.c_str(), "wb")) {
      std::fwrite(input.data(), 1, input.size(), file);
      std::fclose(file);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{binary_.data()};
    std::vector<std::string> copies(arguments);
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables{"VEK=C:\\TEMP"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (std::string(*variable).rfind("VEK=", 0) != 0) variables.push_back(*variable);
    }
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    VekRun run;
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, binary_.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(::waitpid(pid, &run.status, 0), pid);
    run.status = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
    run.out = ReadHost(out);
    run.err = ReadHost(err);
    return run;
  }

  testing::TestEnv env_;
  std::string binary_;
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
  EXPECT_EQ(Vek({"queue", "read-top", "C:\\B\\In.Pof"}).out, "");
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
  EXPECT_EQ(Vek({"entry", "parse"}, "set source=NODE9\r\nNotes,Hi\r\n").out, "NODE9\nNotes,Hi");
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
