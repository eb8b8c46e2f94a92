#pragma once

#include <string>
#include <vector>

namespace vek {

class Env;

// Splits a command line into arguments: blanks and tabs separate them, double quotes
// group blanks into one argument and are removed.
std::vector<std::string> SplitCommandLine(const std::string& command_line);

// Splits `command_line` and finds the program it names: the first argument mapped by the
// Env; a name ending in ".EXE" that does not exist falls back to the same path without
// the extension. When the first argument names nothing, an unquoted program path holding
// blanks ("C:\Program Files\x\tool.EXE") is tried, shortest first, as the system's
// home platform does. Returns the host path and leaves the argument list (the program as
// named first) in `arguments`. Fails with kCannotStart when nothing startable is named.
std::string ProgramToStart(Env& env, const std::string& command_line,
                           std::vector<std::string>& arguments);

}  // namespace vek
