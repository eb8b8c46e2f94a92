// vek db ...: the key=value operations of the databank layer.
#include <ostream>

#include "data/io_log.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "data/query.h"
#include "data/set.h"
#include "platform/write_durability.h"
#include "tools/vek_commands.h"

namespace vek::tools {

void AddDbCommands(Registry& registry) {
  registry.commands.push_back({{"db", "query"}, "NAME KEY", "print the value of KEY in databank NAME", 2, 2,
                               [](CommandContext& context) {
                                 RequireReadableDatabank(context.arguments[0]);
                                 PrintFound(context, data::QueryOnce(context.arguments[0], context.arguments[1]));
                               },
                               "KEY has no value"});
  registry.commands.push_back({{"db", "resolve"}, "NAME", "print the file path of databank NAME", 1, 1,
                               [](CommandContext& context) {
                                 context.out << data::ResolveDatabankPath(context.arguments[0]) << "\n";
                               }});
  registry.commands.push_back({{"db", "set"}, "NAME KEY VALUE", "write VALUE under KEY (a blank VALUE removes KEY)",
                               3, 3, [](CommandContext& context) {
                                 data::Set(context.arguments[0], context.arguments[1], context.arguments[2]);
                               }});
  registry.commands.push_back({{"db", "remove"}, "NAME KEY", "remove every line of KEY", 2, 2,
                               [](CommandContext& context) {
                                 data::RemoveEntry(context.arguments[0], context.arguments[1]);
                               }});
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
