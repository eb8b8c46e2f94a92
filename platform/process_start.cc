#include "platform/process_start.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/text.h"

namespace vek {
namespace {

bool IsExecutableFile(const std::string& host_path) {
  struct stat info;
  return ::stat(host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(host_path.c_str(), X_OK) == 0;
}

// The host path of the executable `program` names, with the ".EXE" fallback, or "".
std::string ExecutableFor(Env& env, const std::string& program) {
  const std::string host = env.HostPath(program);
  if (IsExecutableFile(host)) return host;
  const size_t length = program.size();
  if (length > 4 && UpperCase(program.substr(length - 4)) == ".EXE") {
    const std::string bare = env.HostPath(program.substr(0, length - 4));
    if (IsExecutableFile(bare)) return bare;
  }
  return "";
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& command_line) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      in_argument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}

std::string ProgramToStart(Env& env, const std::string& command_line,
                           std::vector<std::string>& arguments) {
  arguments = SplitCommandLine(command_line);
  if (arguments.empty() || arguments[0].empty()) {
    throw VekError(ErrorKind::kCannotStart, command_line, "empty command line");
  }
  std::string host = ExecutableFor(env, arguments[0]);
  if (!host.empty()) return host;
  const size_t begin = command_line.find_first_not_of(" \t");
  if (command_line[begin] != '"') {
    for (size_t blank = command_line.find(' ', begin); blank != std::string::npos;
         blank = command_line.find(' ', blank + 1)) {
      const std::string program = command_line.substr(begin, blank - begin);
      host = ExecutableFor(env, program);
      if (host.empty()) continue;
      arguments = SplitCommandLine(command_line.substr(blank));
      arguments.insert(arguments.begin(), program);
      return host;
    }
    const std::string whole = command_line.substr(begin, command_line.find_last_not_of(" \t") + 1 - begin);
    host = ExecutableFor(env, whole);
    if (!host.empty()) {
      arguments = {whole};
      return host;
    }
  }
  throw VekError(ErrorKind::kCannotStart, arguments[0], "no executable file there");
}

void StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Fork twice so that the started program is adopted by init and never left a zombie.
  const pid_t child = ::fork();
  if (child < 0) throw ErrorFromErrno(errno, program, "fork");
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw VekError(ErrorKind::kCannotStart, program, "could not fork");
  }
}

}  // namespace vek
