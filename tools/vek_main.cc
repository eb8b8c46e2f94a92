// vek: runs one public operation of the databank, interface-file and status modules,
// for scripts and administrators.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <iterator>

#include "platform/env.h"
#include "platform/temporary_folder.h"
#include "tools/vek_commands.h"

namespace vek::tools {
namespace {

Registry BuildRegistry() {
  Registry registry;
  AddDbCommands(registry);
  AddDbListCommands(registry);
  AddFileCommands(registry);
  AddStatusCommands(registry);
  return registry;
}

std::string Usage(const Command& command) {
  std::string usage = "vek";
  for (const auto& word : command.words) usage += " " + word;
  if (!command.arguments.empty()) usage += " " + command.arguments;
  return usage;
}

void PrintHelp(const Registry& registry, std::ostream& out) {
  out << "usage: vek [OPTIONS] COMMAND [ARGUMENTS]\n\nOptions (before the command):\n";
  for (const auto& option : registry.options) {
    out << "  " << option.flag << std::string(option.flag.size() < 14 ? 14 - option.flag.size() : 1, ' ')
        << option.summary << "\n";
  }
  out << "  --help        show this list\n\nCommands:\n";
  for (const auto& command : registry.commands) {
    std::string usage = Usage(command);
    out << "  " << usage;
    if (usage.size() < 50) out << std::string(50 - usage.size(), ' ');
    out << "  " << command.summary << "\n";
  }
  out << "\nA TEXT or BODY of \"-\" is read from standard input as bytes.\n";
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

}  // namespace

std::string TextOrStandardInput(const std::string& text, std::istream& in) {
  if (text != "-") return text;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

int Main(int argc, char** argv) {
  const Registry registry = BuildRegistry();
  const std::vector<Command>& table = registry.commands;
  std::vector<std::string> words(argv + 1, argv + argc);
  std::vector<const GlobalOption*> chosen;
  size_t first = 0;
  while (first < words.size() && words[first].rfind("--", 0) == 0) {
    if (words[first] == "--help") {
      PrintHelp(registry, std::cout);
      return 0;
    }
    const GlobalOption* option = nullptr;
    for (const auto& candidate : registry.options) {
      if (candidate.flag == words[first]) option = &candidate;
    }
    if (option == nullptr) {
      std::cerr << "vek: unknown option " << words[first] << " (see vek --help)\n";
      return 2;
    }
    chosen.push_back(option);
    ++first;
  }
  words.erase(words.begin(), words.begin() + static_cast<long>(first));
  if (words.empty()) {
    PrintHelp(registry, std::cerr);
    return 2;
  }
  size_t used = 0;
  const Command* command = FindCommand(table, words, used);
  if (command == nullptr) {
    std::cerr << "vek: unknown command \"" << words[0] << (words.size() > 1 ? " " + words[1] : "")
              << "\" (see vek --help)\n";
    return 2;
  }
  CommandContext context{std::vector<std::string>(words.begin() + static_cast<long>(used), words.end()),
                         std::cin, std::cout};
  if (context.arguments.size() < command->min_arguments ||
      context.arguments.size() > command->max_arguments) {
    std::cerr << "vek: wrong number of arguments\nusage: " << Usage(*command) << "\n";
    return 2;
  }
  try {
    const std::string temporary_folder = TemporaryFolderFromEnvironment(CurrentEnv());
    for (const auto& use : registry.temporary_folder_users) use(temporary_folder);
    for (const GlobalOption* option : chosen) option->apply();
    command->run(context);
    std::cout.flush();
  } catch (const UsageError& error) {
    std::cerr << "vek: " << error.message << "\nusage: " << Usage(*command) << "\n";
    return 2;
  } catch (const std::exception& error) {  // VekError and every other failure
    std::cerr << "vek: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace vek::tools

int main(int argc, char** argv) { return vek::tools::Main(argc, argv); }
