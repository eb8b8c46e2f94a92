// The status registry's commands of the vek tool.
#include <ostream>

#include "data/line_access.h"
#include "platform/error.h"
#include "status/launch.h"
#include "status/locate.h"
#include "status/module_state.h"
#include "status/records.h"
#include "status/status_log.h"
#include "tools/vek_commands.h"

namespace vek::tools {
namespace {

Command Make(const std::string& word, const std::string& arguments, const std::string& summary,
             size_t min_arguments, size_t max_arguments, const std::string& example,
             std::function<void(CommandContext&)> run, const std::string& absent = "") {
  return Command{{"status", word}, arguments, summary, min_arguments, max_arguments, std::move(run), absent, example};
}

// A look-up locates the STATUS databank without writing its location down: a command
// that only reads leaves the disk as it found it.
void PlaceStatusForReading() {
  if (status::StatusModule().StatusPath.empty()) status::LocateStatusDatabankForReading();
}

// A look-up answers only from a STATUS databank that can be read; it checks after its
// operation, which locates the databank and logs what it found.
void RequireStatusDatabank() {
  status::EnsureStatusLocated();
  RequireReadableDatabank(status::StatusModule().StatusPath);
}

// Prints True or False; False exits with status 1, so that a script can test it directly.
void PrintFlag(CommandContext& c, bool value) {
  c.out << (value ? "True" : "False") << "\n";
  c.found = value;
}

// A command that prints one record read for APP.
Command Reader(const std::string& word, const std::string& summary, std::string (*read)(const std::string&)) {
  return Make(
      word, "APP", summary, 1, 1, "vek status " + word + " Board",
      [read](CommandContext& c) {
        PlaceStatusForReading();
        const std::string value = read(c.arguments[0]);
        RequireStatusDatabank();
        PrintFound(c, value);
      },
      "APP has no such record");
}

}  // namespace

void AddStatusCommands(Registry& registry) {
  auto& commands = registry.commands;
  commands.push_back(Make(
      "local-id", "", "print this node's Local ID", 0, 0, "vek status local-id",
      [](CommandContext& c) {
        PlaceStatusForReading();
        const std::string id = status::RetrieveLocalID();
        RequireStatusDatabank();
        PrintFound(c, id);
      },
      "the STATUS databank has no Local ID"));
  commands.push_back(Make("list", "", "print every record of the STATUS databank: key, a tab, value", 0, 0,
                          "vek status list | grep -i running", [](CommandContext& c) {
                            PlaceStatusForReading();
                            status::EnsureStatusLocated();
                            const std::string& path = status::StatusModule().StatusPath;
                            const auto records = data::Entries(path);
                            RequireReadableDatabank(path);
                            for (const auto& record : records) c.out << record.first << '\t' << record.second << "\n";
                          }));
  commands.push_back(Make("pulse", "", "print the cluster pulse (writes 1000 when it reads 0)", 0, 0,
                          "vek status pulse", [](CommandContext& c) { c.out << status::RetrievePulse() << "\n"; }));
  commands.push_back(Make("register", "APP", "record APP as running, with this program's path", 1, 1,
                          "vek status register Backup",
                          [](CommandContext& c) { status::RegisterApplication(c.arguments[0]); }));
  commands.push_back(Make("unregister", "APP", "record APP as no longer running", 1, 1, "vek status unregister Backup",
                          [](CommandContext& c) { status::UnregisterApplication(c.arguments[0]); }));
  commands.push_back(Make("is-running", "APP", "print True (exit status 0) or False (exit status 1)", 1, 1,
                          "vek status is-running Board && echo up", [](CommandContext& c) {
                            PlaceStatusForReading();
                            const bool running = status::IsRunning(c.arguments[0]);
                            RequireStatusDatabank();
                            PrintFlag(c, running);
                          }));
  commands.push_back(Make("is-installed", "APP", "print True (exit status 0) or False (exit status 1)", 1, 1,
                          "vek status is-installed Board || vek status run-path Board", [](CommandContext& c) {
                            PlaceStatusForReading();
                            const bool installed = status::IsInstalled(c.arguments[0]);
                            RequireStatusDatabank();
                            PrintFlag(c, installed);
                          }));
  commands.push_back(Make(
      "info", "APP NAME [VALUE]", "store VALUE as APP's NAME, or print it", 2, 3, "vek status info Backup Target 'D:\\Copy'",
      [](CommandContext& c) {
        const auto& a = c.arguments;
        if (a.size() == 3) {
          RequireKey(a[1]);
          status::RegisterAdditionalInformation(a[0], a[1], a[2]);
        } else {
          PlaceStatusForReading();
          const std::string value = status::RetrieveAdditionalInformation(a[0], a[1]);
          RequireStatusDatabank();
          PrintFound(c, value);
        }
      },
      "APP has no NAME"));
  commands.push_back(Reader("run-date", "print APP's last login date", status::RetrieveRunDate));
  commands.push_back(Reader("run-time", "print APP's last login time", status::RetrieveRunTime));
  commands.push_back(Reader("run-path", "print APP's path record", status::RetrieveRunPath));
  commands.push_back(Make("run", "APP STATE", "start APP from its path record", 2, 2, "vek status run Board 1",
                          [](CommandContext& c) {
                            const int32_t state = WholeNumberArgument(c.arguments[1], "STATE");
                            try {
                              status::RunApplication(c.arguments[0], state);
                            } catch (const VekError& error) {
                              // An empty command line is a missing path record: say whose.
                              if (error.kind() != ErrorKind::kCannotStart || error.path().find_first_not_of(" ") != std::string::npos) throw;
                              const std::string& status_path = status::StatusModule().StatusPath;
                              throw VekError(error.kind(), status_path,
                                             "no \"" + c.arguments[0] + " path\" record: nothing to start");
                            }
                          }));
  commands.push_back(Make("ensure-running", "APP STATE", "start APP unless it runs, and wait until it reports running",
                          2, 2, "vek status ensure-running Board 1", [](CommandContext& c) {
                            const int32_t state = WholeNumberArgument(c.arguments[1], "STATE");
                            if (!status::EnsureRunning(c.arguments[0], state)) {
                              throw VekError(ErrorKind::kCannotStart, c.arguments[0],
                                             "it did not report running within " +
                                                 std::to_string(status::kStartWaitSeconds) + " seconds of its start");
                            }
                          }));
  registry.options.push_back({"--status-log", "write STATUS.log (the previous one kept as STATUS.log.x)",
                              [] { status::StartStatusLog(true); }});
}

}  // namespace vek::tools
