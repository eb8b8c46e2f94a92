#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/support/test_host.h"

namespace vek::testing {

std::string MakeTemporaryFolder() {
  char pattern[] = "/tmp/vek-test-XXXXXX";
  return ::mkdtemp(pattern);
}

void SetProcessVariable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void UnsetProcessVariable(const std::string& name) { ::unsetenv(name.c_str()); }

std::string ProcessVariable(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  return value == nullptr ? "" : value;
}

std::string TestProgramPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string ProgramFileName(const std::string& name) { return name; }

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
               const std::string& output, const std::string& error, int timeout_seconds,
               const std::vector<std::pair<std::string, std::string>>& variables) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const pid_t child = ::fork();
  if (child == 0) {
    for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
    const int in_fd = ::open(input.c_str(), O_RDONLY);
    const int out_fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    std::vector<char*> pointers;
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    ::execv(program.c_str(), pointers.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void EndProcessNow(int status) { ::_exit(status); }

struct ChildProcess::Host {
  pid_t pid;
};

ChildProcess::ChildProcess(const std::string& role, const std::vector<std::string>& arguments)
    : host_(new Host{::fork()}) {
  if (host_->pid != 0) return;
  // Drop what the parent holds open, its locks included.
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  const ChildRole run = FindChildRole(role);
  ::_exit(run != nullptr ? run(arguments) : 126);
}

ChildProcess::~ChildProcess() {
  if (!ended_ && host_->pid > 0) {
    ::kill(host_->pid, SIGKILL);
    Wait();
  }
  delete host_;
}

int ChildProcess::Wait() {
  if (ended_) return status_;
  int status = 0;
  while (::waitpid(host_->pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  ended_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

bool ChildProcess::Ended(int& status) {
  if (!ended_) {
    int raw = 0;
    if (::waitpid(host_->pid, &raw, WNOHANG) != host_->pid) return false;
    ended_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  status = status_;
  return true;
}


}  // namespace vek::testing

namespace vek::testing {

bool FileIdentity(const std::string& host_path, uint64_t* device, uint64_t* number, int64_t* size) {
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0) return false;
  *device = info.st_dev;
  *number = info.st_ino;
  *size = info.st_size;
  return true;
}

int64_t ModifiedTime(const std::string& host_path) {
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

void SetModifiedTime(const std::string& host_path, int64_t epoch_nanoseconds) {
  const timespec when{static_cast<time_t>(epoch_nanoseconds / 1000000000), static_cast<long>(epoch_nanoseconds % 1000000000)};
  const timespec times[2] = {when, when};
  if (::utimensat(AT_FDCWD, host_path.c_str(), times, 0) != 0) throw std::runtime_error("cannot set the time of " + host_path);
}

}  // namespace vek::testing

namespace vek::testing {

void MakeExecutable(const std::string& host_path) { ::chmod(host_path.c_str(), 0755); }
void MakeReadOnly(const std::string& host_path) { ::chmod(host_path.c_str(), 0444); }
bool PermissionsBind() { return ::geteuid() != 0; }

}  // namespace vek::testing
