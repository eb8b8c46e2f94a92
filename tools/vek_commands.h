#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

// The command table of the `vek` tool. Each subsystem contributes its commands through
// one Add...Commands function; main() only parses options and dispatches. The same table
// writes --help, the manual page and the bash completion, so they cannot drift apart.
namespace vek::tools {

struct CommandContext {
  std::vector<std::string> arguments;  // after the command words
  std::vector<std::string> flags;      // the command's own options that were given
  std::istream& in;
  std::ostream& out;
  // Converts standard input read as a TEXT or BODY of "-" (the terminal's UTF-8 to
  // Windows-1252, or nothing with --raw).
  std::function<std::string(const std::string&)> from_terminal;
  // A look-up that finds no value sets this to false: vek then exits 1 without a message.
  bool found = true;
};

struct Command {
  std::vector<std::string> words;  // e.g. {"db", "query"}
  std::string arguments;           // usage text of the arguments, e.g. "NAME KEY"
  std::string summary;
  size_t min_arguments;
  size_t max_arguments;
  std::function<void(CommandContext&)> run;
  // For a look-up: when it finds nothing (it then prints nothing and exits 1), e.g.
  // "KEY has no value". Empty for commands that always print their answer.
  std::string absent = "";
  // A command line that shows the command at work, for its help and the manual, as a
  // POSIX shell takes it. On Windows its single quotes are shown as double quotes, for
  // cmd.exe; an example that needs more than that gives its cmd.exe form here.
  std::string example = "";
  // The command's own options, each with what it does.
  std::vector<std::pair<std::string, std::string>> flags = {};
  std::string windows_example = "";

  bool HasFlag(const std::string& flag) const;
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
void AddPathCommands(Registry& registry);
void AddDoctorCommands(Registry& registry);

// Reads standard input (converted by context.from_terminal) when `text` is "-", else
// returns `text`.
std::string TextOrStandardInput(const std::string& text, CommandContext& context);

// TextOrStandardInput for a text that is written somewhere: an empty one is refused
// (a usage error for the argument `name`, a failure about `target` for standard input),
// so that nothing is reported as written when nothing was.
std::string TextToWrite(const std::string& text, const std::string& name, const std::string& target,
                        CommandContext& context);

// Refuses a KEY that is empty or only spaces: no line could be found under it again.
void RequireKey(const std::string& key);

// The argument `text` as a whole decimal number in the signed 32-bit range, without
// blanks; anything else is a usage error naming the argument `name` (e.g. "NUMBER").
int32_t WholeNumberArgument(const std::string& text, const std::string& name);

// Fails unless the databank NAME is an ordinary file that can be read, so that a look-up
// never answers "no value" for a file it could not read. A look-up calls it after its
// operation, whose log lines then tell of the missing file as they do in any program.
void RequireReadableDatabank(const std::string& name);

// Fails when something other than an ordinary file is at the interface file PATH (a
// missing file is left to the operation).
void RequireFileOrNothing(const std::string& path);

// Prints `value` and a line break, or marks the look-up as finding nothing when it is empty.
void PrintFound(CommandContext& context, const std::string& value);

}  // namespace vek::tools
