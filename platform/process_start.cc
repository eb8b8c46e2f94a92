#include "platform/process_start.h"

#include "platform/env.h"
#include "platform/error.h"
#include "platform/host_env.h"
#include "platform/text.h"

namespace vek {
namespace {

// The host path of the executable `program` names, with the ".EXE" fallback, or "".
std::string ExecutableFor(Env& env, const std::string& program) {
  const std::string host = env.HostPath(program);
  if (IsExecutableHostFile(host)) return host;
  const size_t length = program.size();
  if (length > 4 && UpperCase(program.substr(length - 4)) == ".EXE") {
    const std::string bare = env.HostPath(program.substr(0, length - 4));
    if (IsExecutableHostFile(bare)) return bare;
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

}  // namespace vek
