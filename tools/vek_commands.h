#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// The command table of the `vek` tool. Each subsystem contributes its commands through
// one Add...Commands function; main() only parses options and dispatches.
namespace vek::tools {

struct CommandContext {
  std::vector<std::string> arguments;  // after the command words
  std::istream& in;
  std::ostream& out;
};

struct Command {
  std::vector<std::string> words;  // e.g. {"db", "query"}
  std::string arguments;           // usage text of the arguments, e.g. "NAME KEY"
  std::string summary;
  size_t min_arguments;
  size_t max_arguments;
  std::function<void(CommandContext&)> run;
};

// A global option such as --io-log: applied after the temporary folders are set and
// before the command runs.
struct GlobalOption {
  std::string flag;
  std::string summary;
  std::function<void()> apply;
};

// Everything the subsystems contribute to the tool.
struct Registry {
  std::vector<Command> commands;
  std::vector<GlobalOption> options;
  // Called with the temporary folder chosen at start, as the board does at its load.
  std::vector<std::function<void(const std::string&)>> temporary_folder_users;
};

// A usage error: main() prints it with the command's usage and exits with status 2.
struct UsageError {
  std::string message;
};

void AddDbCommands(Registry& registry);
void AddDbListCommands(Registry& registry);
void AddFileCommands(Registry& registry);
void AddStatusCommands(Registry& registry);

// Reads standard input as bytes when `text` is "-", else returns `text`.
std::string TextOrStandardInput(const std::string& text, std::istream& in);

// The argument `text` as a whole decimal number in the signed 32-bit range, without
// blanks; anything else is a usage error naming the argument `name` (e.g. "NUMBER").
int32_t WholeNumberArgument(const std::string& text, const std::string& name);

}  // namespace vek::tools
