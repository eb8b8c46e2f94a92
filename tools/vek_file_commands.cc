// vek queue ..., vek entry ..., vek log ...: the interface-file layer.
#include <ostream>

#include "file/activity_log.h"
#include "file/entry_queue.h"
#include "file/module_state.h"
#include "status/entry_source.h"
#include "tools/vek_commands.h"

namespace vek::tools {

void AddFileCommands(Registry& registry) {
  auto& commands = registry.commands;
  commands.push_back({{"queue", "write"}, "PATH TEXT", "append an entry to an interface file", 2, 2,
                      [](CommandContext& c) {
                        RequireFileOrNothing(c.arguments[0]);
                        const std::string text = TextToWrite(c.arguments[1], "TEXT", c.arguments[0], c);
                        file::WriteEntry(&c.arguments[0], text);
                      },
                      "", "echo 'NODE2,hello' | vek queue write 'C:\\Vek\\In.Pof' -", {},
                      "echo NODE2,hello| vek queue write \"C:\\Vek\\In.Pof\" -"});
  commands.push_back({{"queue", "read-top"}, "PATH", "print the text of the top entry exactly", 1, 1,
                      [](CommandContext& c) {
                        RequireFileOrNothing(c.arguments[0]);
                        const std::string text = file::ReadTopEntry(&c.arguments[0]);
                        c.found = !text.empty();
                        c.out << text;
                      },
                      "the queue is empty", "vek queue read-top 'C:\\Vek\\In.Pof'"});
  commands.push_back({{"queue", "delete-top"}, "PATH", "remove the top entry", 1, 1,
                      [](CommandContext& c) {
                        RequireFileOrNothing(c.arguments[0]);
                        file::DeleteTopEntry(&c.arguments[0]);
                      },
                      "", "vek queue delete-top 'C:\\Vek\\In.Pof'"});
  commands.push_back({{"entry", "compose"}, "SOURCE BODY", "print the entry text for a source and body", 2, 2,
                      [](CommandContext& c) {
                        const std::string body = TextOrStandardInput(c.arguments[1], c);
                        c.out << status::ComposeEntry(&c.arguments[0], body) << "\n";
                      },
                      "", "vek entry compose NODE1 'hello, world'"});
  commands.push_back({{"entry", "parse"}, "", "split the entry text on standard input: source, newline, body", 0, 0,
                      [](CommandContext& c) {
                        const StringPair entry = status::ParseEntry(TextOrStandardInput("-", c));
                        // The body ends with a line break, as text for scripts does.
                        c.out << entry.first << "\n" << entry.second;
                        if (!entry.second.empty() && entry.second.back() != '\n') c.out << "\n";
                      },
                      "", "vek queue read-top 'C:\\Vek\\In.Pof' | vek entry parse"});
  commands.push_back({{"log", "write"}, "NAME TEXT", "append a time-stamped line to a log", 2, 2,
                      [](CommandContext& c) { file::WriteLog(c.arguments[0], TextOrStandardInput(c.arguments[1], c)); },
                      "", "vek log write Backup 'backup started'"});
  registry.options.push_back({"--use-log", "write QFT_use.log (the previous one kept as QFT_use.log.x)",
                              [] { file::StartUseLog(true); }});
  registry.temporary_folder_users.push_back(
      [](const std::string& folder) { file::FileModule().InterfaceTempDir = folder; });
}

}  // namespace vek::tools
