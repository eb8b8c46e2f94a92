#include "tests/support/vek_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vek::testing {
namespace {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

// Test programs live in build/tests, the tool in build/tools.
VekRunner::VekRunner(TestEnv& env)
    : VekRunner(env, (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vek")
                         .string()) {}

VekRunner::VekRunner(TestEnv& env, const std::string& program) : env_(env) {
  env_.CreateFolders("C:\\PROG");
  binary_ = env_.Host("C:\\PROG") + "/" + std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, binary_, std::filesystem::copy_options::overwrite_existing);
}

VekRun VekRunner::Run(const std::vector<std::string>& arguments, const std::string& input,
                      int timeout_seconds) {
  const std::string in = env_.root() + "/stdin", out = env_.root() + "/stdout", err = env_.root() + "/stderr";
  std::ofstream(in, std::ios::binary) << input;
  std::vector<std::string> argv = {binary_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("VEK", "C:\\TEMP", 1);
    ::setenv("LC_ALL", locale_.c_str(), 1);
    const int in_fd = ::open(in.c_str(), O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    std::vector<char*> pointers;
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    ::execv(binary_.c_str(), pointers.data());
    ::_exit(127);
  }
  VekRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "vek did not end within " << timeout_seconds << " s";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadHostFile(out);
  run.err = ReadHostFile(err);
  return run;
}

}  // namespace vek::testing
