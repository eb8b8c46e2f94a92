// vek: runs one public operation of the databank, interface-file and status modules,
// for scripts and administrators.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>

#include "data/paths.h"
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
  return registry;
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

void RequireReadableDatabank(const std::string& name) {
  Env& env = CurrentEnv();
  const std::string path = data::ResolveDatabankPath(name);
  const FileStatus status = env.Stat(path);
  if (!status.exists || status.hidden) {
    throw VekError(ErrorKind::kFileNotFound, path, "no databank at " + env.HostPath(path));
  }
  if (!status.regular) {
    throw VekError(ErrorKind::kInvalidArgument, path, env.HostPath(path) + " is a folder, not a databank");
  }
  env.OpenForReading(path);  // fails with the system's reason when the file cannot be read
}

void PrintFound(CommandContext& context, const std::string& value) {
  if (value.empty()) {
    context.found = false;
  } else {
    context.out << value << "\n";
  }
}

int Main(int argc, char** argv) {
  const Registry registry = BuildRegistry();
  std::vector<std::string> words(argv + 1, argv + argc);
  std::vector<const GlobalOption*> chosen;
  bool raw = false;
  size_t first = 0;
  for (; first < words.size() && words[first].rfind("-", 0) == 0; ++first) {
    const std::string& word = words[first];
    if (IsHelp(word)) {
      PrintHelp(registry, std::cout);
      return 0;
    }
    if (word == "--version") {
      std::cout << "vek " << kVersionMajor << "." << kVersionMinor << "." << kVersionRevision << "\n";
      return 0;
    }
    if (word == "--bash-completion" || word == "--manual-page") {
      (word == "--manual-page" ? PrintManualPage : PrintBashCompletion)(registry, std::cout);
      return 0;
    }
    if (word == "--raw") {
      raw = true;
      continue;
    }
    const auto option = std::find_if(registry.options.begin(), registry.options.end(),
                                     [&word](const GlobalOption& candidate) { return candidate.flag == word; });
    if (option == registry.options.end()) {
      std::cerr << "vek: unknown option " << word << " (see vek --help)\n";
      return 2;
    }
    chosen.push_back(&*option);
  }
  words.erase(words.begin(), words.begin() + static_cast<long>(first));
  if (words.empty()) {
    PrintHelp(registry, std::cerr);
    return 2;
  }
  size_t used = 0;
  const Command* command = FindCommand(registry.commands, words, used);
  if (command == nullptr) {
    if (IsGroup(registry, words[0])) {
      const bool asked = words.size() == 2 && IsHelp(words[1]);
      if (words.size() > 1 && !asked) std::cerr << "vek: unknown command \"" << words[0] << " " << words[1] << "\"\n";
      PrintGroupHelp(registry, words[0], asked ? std::cout : std::cerr);
      return asked ? 0 : 2;
    }
    std::cerr << "vek: unknown command \"" << words[0] << "\" (see vek --help)\n";
    return 2;
  }
  std::vector<std::string> arguments(words.begin() + static_cast<long>(used), words.end());
  if (arguments.size() == 1 && IsHelp(arguments[0])) {
    PrintCommandHelp(*command, std::cout);
    return 0;
  }
  if (arguments.size() < command->min_arguments || arguments.size() > command->max_arguments) {
    std::cerr << "vek: wrong number of arguments\nusage: " << Usage(*command) << "\n";
    return 2;
  }
  const Edges edges{!raw && LocaleUsesUtf8()};
  std::ostringstream out;
  CommandContext context{{}, std::cin, out,
                         [&edges](const std::string& text) { return edges.FromTerminal(text, "standard input"); }};
  try {
    for (size_t i = 0; i < arguments.size(); ++i) {
      context.arguments.push_back(edges.FromTerminal(arguments[i], "argument " + std::to_string(i + 1)));
    }
    const std::string temporary_folder = TemporaryFolderFromEnvironment(CurrentEnv());
    for (const auto& use : registry.temporary_folder_users) use(temporary_folder);
    for (const GlobalOption* option : chosen) option->apply();
    command->run(context);
    std::cout << edges.ToTerminal(out.str());
    std::cout.flush();
  } catch (const TerminalTextError& error) {
    std::cerr << "vek: " << error.message << "\n";
    return 1;
  } catch (const UsageError& error) {
    std::cerr << "vek: " << edges.ToTerminal(error.message) << "\nusage: " << Usage(*command) << "\n";
    return 2;
  } catch (const std::exception& error) {  // any failure, its paths in the terminal's encoding
    std::cerr << "vek: " << edges.ToTerminal(error.what()) << "\n";
    return 1;
  }
  return context.found ? 0 : 1;
}

}  // namespace vek::tools

// Any failure that escapes is reported the one way every program reports it.
int main(int argc, char** argv) {
  return vek::RunMain("vek", [&] { return vek::tools::Main(argc, argv); });
}
