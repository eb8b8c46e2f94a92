// vek queue ..., vek entry ..., vek log ...: the interface-file layer.
#include <ostream>

#include "file/activity_log.h"
#include "file/entry_queue.h"
#include "file/module_state.h"
#include "status/entry_source.h"
#include "tools/vek_commands.h"

namespace vek::tools {

void AddFileCommands(Registry& registry) {
  registry.commands.push_back({{"queue", "write"}, "PATH TEXT", "append an entry to an interface file", 2, 2,
                               [](CommandContext& c) {
                                 const std::string text = TextOrStandardInput(c.arguments[1], c);
                                 file::WriteEntry(&c.arguments[0], text);
                               }});
  registry.commands.push_back({{"queue", "read-top"}, "PATH", "print the text of the top entry exactly", 1, 1,
                               [](CommandContext& c) {
                                 const std::string text = file::ReadTopEntry(&c.arguments[0]);
                                 c.found = !text.empty();
                                 c.out << text;
                               },
                               "the queue is empty"});
  registry.commands.push_back({{"queue", "delete-top"}, "PATH", "remove the top entry", 1, 1,
                               [](CommandContext& c) { file::DeleteTopEntry(&c.arguments[0]); }});
  registry.commands.push_back({{"entry", "compose"}, "SOURCE BODY", "print the entry text for a source and body",
                               2, 2, [](CommandContext& c) {
                                 const std::string body = TextOrStandardInput(c.arguments[1], c);
                                 c.out << status::ComposeEntry(&c.arguments[0], body) << "\n";
                               }});
  registry.commands.push_back({{"entry", "parse"}, "", "split the entry text on standard input: source, newline, body",
                               0, 0, [](CommandContext& c) {
                                 const StringPair entry = status::ParseEntry(TextOrStandardInput("-", c));
                                 c.out << entry.first << "\n" << entry.second;
                               }});
  registry.commands.push_back({{"log", "write"}, "NAME TEXT", "append a time-stamped line to a log", 2, 2,
                               [](CommandContext& c) {
                                 file::WriteLog(c.arguments[0], TextOrStandardInput(c.arguments[1], c));
                               }});
  registry.options.push_back({"--use-log", "write QFT_use.log (the previous one kept as QFT_use.log.x)",
                              [] { file::StartUseLog(true); }});
  registry.temporary_folder_users.push_back(
      [](const std::string& folder) { file::FileModule().InterfaceTempDir = folder; });
}

}  // namespace vek::tools
