// The vek db commands, run through the built binary from the test host's program folder.
#include <fcntl.h>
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

struct VekRun {
  int status = -1;
  std::string out;
  std::string err;
};

class DbCommandsTest : public ::testing::Test {
 protected:
  DbCommandsTest() {
    // The copy in C:\PROG keeps Database_IO.log inside the test host.
    const std::filesystem::path built =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vek";
    binary_ = env_.Host("C:\\PROG") + "/vek";
    std::filesystem::copy_file(built, binary_);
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

  // Runs vek with "VEK" naming C:\TEMP; the drives of the test host carry over.
  VekRun Vek(const std::vector<std::string>& arguments) {
    const std::string out = env_.root() + "/stdout", err = env_.root() + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{binary_.data()};
    std::vector<std::string> copies(arguments);
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables{"VEK=C:\\TEMP"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string text = *variable;
      if (text.rfind("VEK=", 0) != 0 && text.rfind("TEMP=", 0) != 0) variables.push_back(text);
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

TEST_F(DbCommandsTest, QueryPrintsTheStoredValue) {
  struct Case {
    const char* content;  // nullptr: no file
    const char* key;
    const char* out;
  } cases[] = {
      {"Brevant running=Yes\r\n", "BREVANT RUNNING", "Yes\n"},
      {"k=first\r\nK=second\r\n", "k", "first\n"},
      {"k=\r\nother=1\r\n", "k", "\n"},
      {"k= caf\xe9 \r\n", "k", "caf\xe9\n"},
      {"", "k", "\n"},
      {nullptr, "k", "\n"},
  };
  for (const Case& c : cases) {
    if (c.content != nullptr) {
      env_.WriteFile("D:\\Banks\\Bank", c.content);
    } else if (env_.Exists("D:\\Banks\\Bank")) {
      env_.DeleteFile("D:\\Banks\\Bank");
    }
    const VekRun run = Vek({"db", "query", "d:\\banks\\BANK", c.key});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << (c.content ? c.content : "(none)");
  }
  EXPECT_FALSE(env_.Exists("D:\\Banks\\Bank"));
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

TEST_F(DbCommandsTest, IoLogOptionLogsInTheProgramFolder) {
  env_.WriteFile("C:\\PROG\\Database_IO.log", "earlier\r\n");
  env_.WriteFile("C:\\DB\\Bank", "k=v\r\n");
  EXPECT_EQ(Vek({"--io-log", "db", "query", "C:\\DB\\Bank", "k"}).out, "v\n");
  EXPECT_EQ(env_.ReadFile("C:\\PROG\\Database_IO.log.x"), "earlier\r\n");
  const std::string log = env_.ReadFile("C:\\PROG\\Database_IO.log");
  EXPECT_NE(log.find("| Database C:\\DB\\Bank serial 1 Query [k] ==>> [v]\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace vek
