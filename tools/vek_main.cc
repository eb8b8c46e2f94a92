// vek: runs one public operation of the databank, interface-file and status modules,
// for scripts and administrators.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "data/paths.h"
#include "file/interface_path.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/temporary_folder.h"
#include "platform/windows1252.h"
#include "tools/vek_commands.h"
#include "tools/vek_manual.h"
#include "version.h"

namespace vek::tools {
namespace {

Registry BuildRegistry() {
  Registry registry;
  AddDbCommands(registry);
  AddDbListCommands(registry);
  AddFileCommands(registry);
  AddStatusCommands(registry);
  AddPathCommands(registry);
  AddDoctorCommands(registry);
  return registry;
}

// Commands that only read: they leave the disk as they found it, the user's own
// temporary folder included.
bool ReadsOnly(const Command& command) {
  static const std::vector<std::vector<std::string>> kReaders = {
      {"path"},
      {"doctor"},
      {"db", "query"},
      {"db", "keys"},
      {"db", "dump"},
      {"db", "resolve"},
      {"db", "next-serial"},
      {"db", "find-serial"},
      {"db", "find-serial-number"},
      {"db", "find-entry"},
      {"db", "line"},
      {"db", "lines"},
      {"db", "free-path"},
      {"db", "number-after-letters"},
      {"queue", "read-top"},
      {"entry", "compose"},
      {"entry", "parse"},
      {"status", "list"},
      {"status", "local-id"},
      {"status", "is-running"},
      {"status", "is-installed"},
      {"status", "run-date"},
      {"status", "run-time"},
      {"status", "run-path"},
  };
  return std::find(kReaders.begin(), kReaders.end(), command.words) != kReaders.end();
}

// The command whose words open the argument list, or null.

const Command* FindCommand(const std::vector<Command>& table, const std::vector<std::string>& words,
                           size_t& used) {
  const Command* best = nullptr;
  for (const auto& command : table) {
    if (command.words.size() > words.size()) continue;
    if (!std::equal(command.words.begin(), command.words.end(), words.begin())) continue;
    if (best == nullptr || command.words.size() > best->words.size()) best = &command;
  }
  used = best == nullptr ? 0 : best->words.size();
  return best;
}

bool IsGroup(const Registry& registry, const std::string& word) {
  return std::any_of(registry.commands.begin(), registry.commands.end(),
                     [&word](const Command& command) { return command.words.size() > 1 && command.words[0] == word; });
}

bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

// A word that stands for an option: "-" alone is standard input and "-5" a number.
bool IsOptionWord(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && std::isdigit(static_cast<unsigned char>(word[1])) == 0;
}

// The command line split into options and operands: options may stand anywhere before
// "--", and every word after it is an operand.
struct CommandLine {
  std::vector<std::string> options;
  std::vector<std::string> operands;
};

CommandLine Split(const std::vector<std::string>& words) {
  CommandLine line;
  bool options_ended = false;
  for (const auto& word : words) {
    if (!options_ended && word == "--") {
      options_ended = true;
    } else if (!options_ended && IsOptionWord(word)) {
      line.options.push_back(word);
    } else {
      line.operands.push_back(word);
    }
  }
  return line;
}

// Text from the terminal that cannot be converted; its message holds the terminal's own
// bytes, so it is printed as it is.
struct TerminalTextError {
  std::string message;
};

// The text conversion at the edges: UTF-8 on the terminal's side when its locale says so.
struct Edges {
  bool convert = false;
  std::string FromTerminal(const std::string& text, const std::string& what) const {
    if (!convert) return text;
    try {
      return Utf8ToWindows1252(text, what);
    } catch (const VekError& error) {
      throw TerminalTextError{error.what()};
    }
  }
  std::string ToTerminal(const std::string& text) const { return convert ? Windows1252ToUtf8(text) : text; }
};

}  // namespace

std::string TextOrStandardInput(const std::string& text, CommandContext& context) {
  if (text != "-") return text;
  const std::string bytes{std::istreambuf_iterator<char>(context.in), std::istreambuf_iterator<char>()};
  return context.from_terminal ? context.from_terminal(bytes) : bytes;
}

int32_t WholeNumberArgument(const std::string& text, const std::string& name) {
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || number < INT32_MIN || number > INT32_MAX ||
      text.find_first_of(" \t\n\r\f\v") != std::string::npos) {
    throw UsageError{name + " must be a whole number in the 32-bit range, not \"" + text + "\""};
  }
  return static_cast<int32_t>(number);
}

std::string TextToWrite(const std::string& text, const std::string& name, const std::string& target,
                        CommandContext& context) {
  if (text.empty()) throw UsageError{name + " is empty: nothing to write"};
  std::string read = TextOrStandardInput(text, context);
  if (read.empty()) {
    throw VekError(ErrorKind::kInvalidArgument, target, "standard input is empty: nothing written",
                   CurrentEnv().HostPath(target));
  }
  return read;
}

void RequireKey(const std::string& key) {
  if (key.find_first_not_of(' ') == std::string::npos) throw UsageError{"KEY is blank"};
}

namespace {

// Fails when something other than an ordinary file is at `path`: a folder, a device, a
// pipe. `what` names what the file should have been.
void RequireNoOtherKind(const FileStatus& status, const std::string& path, const std::string& what) {
  Env& env = CurrentEnv();
  if (status.folder) {
    throw VekError(ErrorKind::kInvalidArgument, path, "is a folder, not " + what, env.HostPath(path));
  }
  if (status.exists && !status.regular) {
    throw VekError(ErrorKind::kInvalidArgument, path, "not a regular file", env.HostPath(path));
  }
}

}  // namespace

void RequireReadableDatabank(const std::string& name) {
  Env& env = CurrentEnv();
  const std::string path = data::ResolveDatabankPath(name);
  const FileStatus status = env.Stat(path);
  RequireNoOtherKind(status, path, "a databank");
  if (!status.exists || status.hidden) {
    throw VekError(ErrorKind::kFileNotFound, path, "no databank at " + env.HostPath(path));
  }
  env.OpenForReading(path);  // fails with the system's reason when the file cannot be read
}

void RequireFileOrNothing(const std::string& name) {
  if (name.find_first_not_of(' ') == std::string::npos) return;  // the operation's own answer for a blank path
  const std::string path = file::ResolveInterfacePath(name);
  RequireNoOtherKind(CurrentEnv().Stat(path), path, "an interface file");
}

void PrintFound(CommandContext& context, const std::string& value) {
  if (value.empty()) {
    context.found = false;
  } else {
    context.out << value << "\n";
  }
}

bool Command::HasFlag(const std::string& flag) const {
  return std::any_of(flags.begin(), flags.end(), [&flag](const auto& own) { return own.first == flag; });
}

// Prints the help that the operands ask for: the command's, the group's, or the whole
// manual.
int PrintAskedHelp(const Registry& registry, const Command* command, const std::vector<std::string>& operands) {
  if (command != nullptr) {
    PrintCommandHelp(*command, std::cout);
  } else if (operands.empty()) {
    PrintHelp(registry, std::cout);
  } else if (IsGroup(registry, operands[0])) {
    PrintGroupHelp(registry, operands[0], std::cout);
  } else {
    std::cerr << "vek: unknown command \"" << operands[0] << "\" (see vek --help)\n";
    return 2;
  }
  return 0;
}

int PrintAboutVek(const Registry& registry, const std::string& option) {
  if (option == "--version") {
    std::cout << "vek " << kVersionMajor << "." << kVersionMinor << "." << kVersionRevision << "\n";
  } else if (option == "--manual-page") {
    PrintManualPage(registry, std::cout);
  } else {
    PrintBashCompletion(registry, std::cout);
  }
  return 0;
}

// The options of a command line sorted by kind.
struct ChosenOptions {
  std::vector<const GlobalOption*> global;
  std::vector<std::string> flags;  // the command's own
  bool raw = false;
  std::string about;  // an option that asks about vek itself
};

// Sorts the options; null for an option that neither vek nor `command` knows (reported).
std::optional<ChosenOptions> ChooseOptions(const Registry& registry, const Command* command,
                                           const std::vector<std::string>& options) {
  ChosenOptions chosen;
  for (const auto& word : options) {
    const auto option = std::find_if(registry.options.begin(), registry.options.end(),
                                     [&word](const GlobalOption& candidate) { return candidate.flag == word; });
    if (IsAboutVek(word)) {
      chosen.about = word;
    } else if (word == "--raw") {
      chosen.raw = true;
    } else if (option != registry.options.end()) {
      chosen.global.push_back(&*option);
    } else if (command != nullptr && command->HasFlag(word)) {
      chosen.flags.push_back(word);
    } else {
      std::cerr << "vek: unknown option " << word << " (see vek --help)\n";
      return std::nullopt;
    }
  }
  return chosen;
}

// The usage error of a command line that names no command: the help that fits it.
int RefuseWithoutCommand(const Registry& registry, const std::vector<std::string>& operands) {
  if (operands.empty()) {
    PrintHelp(registry, std::cerr);
    return 2;
  }
  const std::string& first = operands[0];
  if (IsGroup(registry, first)) {
    if (operands.size() > 1) std::cerr << "vek: unknown command \"" << first << " " << operands[1] << "\"\n";
    PrintGroupHelp(registry, first, std::cerr);
    return 2;
  }
  std::cerr << "vek: unknown command \"" << first << "\" (see vek --help)\n";
  return 2;
}

// Runs `command` with its arguments, the text converted at the terminal's edges; the exit
// status.
int RunCommand(const Registry& registry, const Command& command, const std::vector<std::string>& arguments,
               const ChosenOptions& chosen) {
  const Edges edges{!chosen.raw && LocaleUsesUtf8()};
  std::ostringstream out;
  CommandContext context{{}, chosen.flags, std::cin, out,
                         [&edges](const std::string& text) { return edges.FromTerminal(text, "standard input"); }};
  try {
    for (size_t i = 0; i < arguments.size(); ++i) {
      context.arguments.push_back(edges.FromTerminal(arguments[i], "argument " + std::to_string(i + 1)));
    }
    const std::string temporary_folder = ReadsOnly(command) ? TemporaryFolderForReading(CurrentEnv())
                                                             : TemporaryFolderFromEnvironment(CurrentEnv());
    for (const auto& use : registry.temporary_folder_users) use(temporary_folder);
    for (const GlobalOption* option : chosen.global) option->apply();
    command.run(context);
    std::cout << edges.ToTerminal(out.str());
  } catch (const TerminalTextError& error) {
    std::cerr << "vek: " << error.message << "\n";
    return 1;
  } catch (const UsageError& error) {
    std::cerr << "vek: " << edges.ToTerminal(error.message) << "\nusage: " << Usage(command) << "\n";
    return 2;
  } catch (const std::exception& error) {  // any failure, its paths in the terminal's encoding
    std::cerr << "vek: " << edges.ToTerminal(error.what()) << "\n";
    return 1;
  }
  return context.found ? 0 : 1;
}

int Main(int argc, char** argv) {
  const Registry registry = BuildRegistry();
  const CommandLine line = Split(std::vector<std::string>(argv + 1, argv + argc));
  size_t used = 0;
  const Command* command = FindCommand(registry.commands, line.operands, used);
  if (std::any_of(line.options.begin(), line.options.end(), IsHelp)) {
    return PrintAskedHelp(registry, command, line.operands);
  }
  const std::optional<ChosenOptions> chosen = ChooseOptions(registry, command, line.options);
  if (!chosen) return 2;
  if (!chosen->about.empty()) {
    if (line.options.size() > 1 || !line.operands.empty()) {
      std::cerr << "vek: " << chosen->about << " stands alone\n";
      return 2;
    }
    return PrintAboutVek(registry, chosen->about);
  }
  if (command == nullptr) return RefuseWithoutCommand(registry, line.operands);
  const std::vector<std::string> arguments(line.operands.begin() + static_cast<long>(used), line.operands.end());
  if (arguments.size() < command->min_arguments || arguments.size() > command->max_arguments) {
    std::cerr << "vek: " << (arguments.size() < command->min_arguments ? "missing arguments" : "extra arguments")
              << "\nusage: " << Usage(*command) << "\n";
    return 2;
  }
  return RunCommand(registry, *command, arguments, *chosen);
}

}  // namespace vek::tools

// Any failure that escapes is reported the one way every program reports it. Output that
// could not be written all is a failure too: a script must not take a cut answer as whole.
int main(int argc, char** argv) {
  return vek::FinishStandardOutput("vek", vek::RunMain("vek", [&] { return vek::tools::Main(argc, argv); }));
}
