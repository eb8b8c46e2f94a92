// vek db ...: serial lists, line access, creation and the numbered-name utilities of the
// databank layer.
#include <ostream>
#include <string>

#include "data/creation.h"
#include "data/line_access.h"
#include "data/numbered_names.h"
#include "data/serial_lists.h"
#include "tools/vek_commands.h"

namespace vek::tools {
namespace {

void Add(Registry& registry, const char* word, const char* arguments, const char* summary, size_t count,
         const char* example, std::function<void(CommandContext&)> run, const char* absent = "") {
  registry.commands.push_back({{"db", word}, arguments, summary, count, count, std::move(run), absent, example});
}

}  // namespace

void AddDbListCommands(Registry& registry) {
  Add(registry, "next-serial", "NAME BASE", "print the first free serial of list BASE", 2,
      "vek db next-serial 'C:\\Vek\\Users' User",
      [](CommandContext& c) { c.out << data::NextSerial(c.arguments[0], c.arguments[1]) << "\n"; });
  Add(registry, "append-serial", "NAME BASE VALUE", "store VALUE under the first free serial of BASE", 3,
      "vek db append-serial 'C:\\Vek\\Users' User anna",
      [](CommandContext& c) { data::AppendSerial(c.arguments[0], c.arguments[1], c.arguments[2]); });
  Add(registry, "add-serial", "NAME BASE VALUE NUMBER", "replace serial NUMBER of BASE by one line holding VALUE", 4,
      "vek db add-serial 'C:\\Vek\\Users' User anna 3", [](CommandContext& c) {
        const int32_t number = WholeNumberArgument(c.arguments[3], "NUMBER");
        data::SimpleAddSerial(c.arguments[0], c.arguments[1], c.arguments[2], number);
      });
  Add(
      registry, "find-serial", "NAME BASE VALUE", "print the key of the last line of BASE holding VALUE", 3,
      "vek db find-serial 'C:\\Vek\\Users' User anna",
      [](CommandContext& c) {
        const std::string key = data::FindSerial(c.arguments[0], c.arguments[1], c.arguments[2]);
        RequireReadableDatabank(c.arguments[0]);
        PrintFound(c, key);
      },
      "no line of BASE holds VALUE");
  Add(
      registry, "find-serial-number", "NAME BASE VALUE", "print the serial number holding VALUE", 3,
      "vek db find-serial-number 'C:\\Vek\\Users' User anna",
      [](CommandContext& c) {
        const int32_t number = data::FindSerialNumber(c.arguments[0], c.arguments[1], c.arguments[2]);
        RequireReadableDatabank(c.arguments[0]);
        PrintFound(c, number == 0 ? "" : std::to_string(number));
      },
      "no serial of BASE holds VALUE");
  Add(registry, "remove-serial-value", "NAME BASE VALUE", "remove VALUE from list BASE, keeping it dense", 3,
      "vek db remove-serial-value 'C:\\Vek\\Users' User anna",
      [](CommandContext& c) { data::RemoveSerialValue(c.arguments[0], c.arguments[1], c.arguments[2]); });
  Add(registry, "remove-all-serials", "NAME BASE", "remove every entry whose key contains BASE", 2,
      "vek db remove-all-serials 'C:\\Vek\\Users' User",
      [](CommandContext& c) { data::RemoveAllSerials(c.arguments[0], c.arguments[1]); });
  Add(
      registry, "find-entry", "NAME TEXT", "print the key of the last entry whose value contains TEXT", 2,
      "vek db find-entry 'C:\\FileLoc' STATUS",
      [](CommandContext& c) {
        const std::string text = TextOrStandardInput(c.arguments[1], c);
        const std::string key = data::FindEntry(c.arguments[0], text);
        RequireReadableDatabank(c.arguments[0]);
        PrintFound(c, key);
      },
      "no value contains TEXT");
  Add(
      registry, "line", "NAME NUMBER", "print the key, a tab and the value of the entry on line NUMBER", 2,
      "vek db line 'C:\\FileLoc' 1",
      [](CommandContext& c) {
        const int32_t number = WholeNumberArgument(c.arguments[1], "NUMBER");
        const StringPair entry = data::QueryByLineNumber(c.arguments[0], number);
        RequireReadableDatabank(c.arguments[0]);
        if (entry.first.empty() && entry.second.empty()) {
          c.found = false;
        } else {
          c.out << entry.first << "\t" << entry.second << "\n";
        }
      },
      "line NUMBER holds no entry");
  Add(registry, "lines", "NAME", "print the number of lines of databank NAME", 1, "vek db lines 'C:\\FileLoc'",
      [](CommandContext& c) {
        const int32_t lines = data::NumberOfLines(c.arguments[0]);
        RequireReadableDatabank(c.arguments[0]);
        c.out << lines << "\n";
      });
  Add(registry, "create", "NAME", "create databank NAME with its header records, or repair them", 1,
      "vek db create 'C:\\Vek\\Settings'", [](CommandContext& c) { data::CreateDatabank(c.arguments[0]); });
  Add(registry, "delete", "NAME", "delete databank NAME (only mark it when \"Unreal delete\" is YES)", 1,
      "vek db delete 'C:\\Vek\\Settings'", [](CommandContext& c) { data::DeleteDatabank(c.arguments[0]); });
  Add(registry, "free-path", "FOLDER", "print the first free numbered file path in FOLDER", 1,
      "vek db free-path 'C:\\Vek\\Files'",
      [](CommandContext& c) { c.out << data::FreeNumberedPath(&c.arguments[0]) << "\n"; });
  Add(registry, "number-after-letters", "TEXT", "print the number after the leading letters of TEXT", 1,
      "vek db number-after-letters User12",
      [](CommandContext& c) { c.out << data::NumberAfterLetters(TextOrStandardInput(c.arguments[0], c)) << "\n"; });
}

}  // namespace vek::tools
