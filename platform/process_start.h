#pragma once

#include <string>
#include <vector>

namespace vek {

class Env;

// Splits a command line into arguments: blanks and tabs separate them, double quotes
// group blanks into one argument and are removed.
std::vector<std::string> SplitCommandLine(const std::string& command_line);

// The host path of the program a command line names: its first argument mapped by the
// Env; a name ending in ".EXE" that does not exist falls back to the same path without
// the extension. Fails with kCannotStart when no executable file is there.
std::string ProgramToStart(Env& env, const std::vector<std::string>& arguments,
                           const std::string& command_line);

// Starts the program detached (no shell, no waiting, no zombie left behind).
void StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace vek
