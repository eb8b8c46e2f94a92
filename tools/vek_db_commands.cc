// vek db ...: the key=value operations of the databank layer.
#include <algorithm>
#include <ostream>

#include "data/io_log.h"
#include "data/line_access.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "data/query.h"
#include "data/set.h"
#include "platform/write_durability.h"
#include "tools/vek_commands.h"

namespace vek::tools {
namespace {

// Prints every entry of the databank NAME, one record a line, in file order.
void PrintEntries(CommandContext& context, const std::string& name, bool keys_only) {
  const auto entries = data::Entries(name);
  RequireReadableDatabank(name);
  const bool nul = std::find(context.flags.begin(), context.flags.end(), "-z") != context.flags.end();
  const char end = nul ? '\0' : '\n';
  for (const auto& entry : entries) {
    context.out << entry.first;
    if (!keys_only) context.out << '\t' << entry.second;
    context.out << end;
  }
}

}  // namespace

void AddDbCommands(Registry& registry) {
  auto& commands = registry.commands;
  commands.push_back({{"db", "query"}, "NAME KEY", "print the value of KEY in databank NAME", 2, 2,
                      [](CommandContext& c) {
                        const std::string value = data::QueryOnce(c.arguments[0], c.arguments[1]);
                        RequireReadableDatabank(c.arguments[0]);
                        PrintFound(c, value);
                      },
                      "KEY has no value", "vek db query 'C:\\FileLoc' STATUS"});
  commands.push_back({{"db", "resolve"}, "NAME", "print the file path of databank NAME", 1, 1,
                      [](CommandContext& c) { c.out << data::ResolveDatabankPath(c.arguments[0]) << "\n"; },
                      "", "vek db resolve '\\Scratch'"});
  commands.push_back({{"db", "set"}, "NAME KEY VALUE", "write VALUE under KEY (a blank VALUE removes KEY)", 3, 3,
                      [](CommandContext& c) {
                        RequireKey(c.arguments[1]);
                        data::Set(c.arguments[0], c.arguments[1], c.arguments[2]);
                      },
                      "", "vek db set 'C:\\Vek\\Settings' Colour blue"});
  commands.push_back({{"db", "remove"}, "NAME KEY", "remove every line of KEY", 2, 2,
                      [](CommandContext& c) {
                        RequireKey(c.arguments[1]);
                        data::RemoveEntry(c.arguments[0], c.arguments[1]);
                      },
                      "", "vek db remove 'C:\\Vek\\Settings' Colour"});
  commands.push_back({{"db", "keys"}, "NAME", "print the key of every entry, one a line", 1, 1,
                      [](CommandContext& c) { PrintEntries(c, c.arguments[0], true); },
                      "", "vek db keys 'C:\\FileLoc'",
                      {{"-z", "end each key with a NUL byte instead of a line break"}}});
  commands.push_back({{"db", "dump"}, "NAME", "print every entry as its key, a tab and its value, one a line", 1, 1,
                      [](CommandContext& c) { PrintEntries(c, c.arguments[0], false); },
                      "", "vek db dump -z 'C:\\FileLoc' | sort -z | tr '\\0' '\\n'",
                      {{"-z", "end each entry with a NUL byte instead of a line break"}},
                      "vek db dump \"C:\\FileLoc\" | sort"});
  registry.options.push_back({"--io-log", "write Database_IO.log in the program folder (keeping the previous one)",
                              [] { data::StartIOLog(true); }});
  registry.options.push_back({"--sync",
                              "sync every write before going on, so that what a command reports done also "
                              "survives a power failure (slower)",
                              [] { SetEveryWriteDurable(true); }});
  registry.temporary_folder_users.push_back(
      [](const std::string& folder) { data::DataModule().DatabankTempDir = folder; });
}

}  // namespace vek::tools
