// The status registry's commands of the vek tool.
#include <ostream>

#include "platform/error.h"
#include "status/launch.h"
#include "status/locate.h"
#include "status/module_state.h"
#include "status/records.h"
#include "status/status_log.h"
#include "tools/vek_commands.h"

namespace vek::tools {
namespace {

const char* Flag(bool value) { return value ? "True" : "False"; }

Command Make(const std::string& word, const std::string& arguments, const std::string& summary,
             size_t min_arguments, size_t max_arguments, std::function<void(CommandContext&)> run,
             const std::string& absent = "") {
  return Command{{"status", word}, arguments, summary, min_arguments, max_arguments, std::move(run), absent};
}

// A look-up answers only from a STATUS databank that can be read.
void RequireStatusDatabank() {
  status::EnsureStatusLocated();
  RequireReadableDatabank(status::StatusModule().StatusPath);
}

// A command that prints one record read for APP.
Command Reader(const std::string& word, const std::string& summary,
               std::string (*read)(const std::string&)) {
  return Make(
      word, "APP", summary, 1, 1,
      [read](CommandContext& c) {
        RequireStatusDatabank();
        PrintFound(c, read(c.arguments[0]));
      },
      "APP has no such record");
}

}  // namespace

void AddStatusCommands(Registry& registry) {
  auto& commands = registry.commands;
  commands.push_back(Make(
      "local-id", "", "print this node's Local ID", 0, 0,
      [](CommandContext& c) {
        RequireStatusDatabank();
        PrintFound(c, status::RetrieveLocalID());
      },
      "the STATUS databank has no Local ID"));
  commands.push_back(Make("pulse", "", "print the cluster pulse (writes 1000 when it reads 0)", 0,
                          0, [](CommandContext& c) { c.out << status::RetrievePulse() << "\n"; }));
  commands.push_back(Make("register", "APP", "record APP as running, with this program's path", 1,
                          1, [](CommandContext& c) { status::RegisterApplication(c.arguments[0]); }));
  commands.push_back(Make("unregister", "APP", "record APP as no longer running", 1, 1,
                          [](CommandContext& c) { status::UnregisterApplication(c.arguments[0]); }));
  commands.push_back(Make("is-running", "APP", "print True or False", 1, 1, [](CommandContext& c) {
    RequireStatusDatabank();
    c.out << Flag(status::IsRunning(c.arguments[0])) << "\n";
  }));
  commands.push_back(Make("is-installed", "APP", "print True or False", 1, 1, [](CommandContext& c) {
    RequireStatusDatabank();
    c.out << Flag(status::IsInstalled(c.arguments[0])) << "\n";
  }));
  commands.push_back(Make(
      "info", "APP NAME [VALUE]", "store VALUE as APP's NAME, or print it", 2, 3,
      [](CommandContext& c) {
        const auto& a = c.arguments;
        if (a.size() == 3) {
          status::RegisterAdditionalInformation(a[0], a[1], a[2]);
        } else {
          RequireStatusDatabank();
          PrintFound(c, status::RetrieveAdditionalInformation(a[0], a[1]));
        }
      },
      "APP has no NAME"));
  commands.push_back(Reader("run-date", "print APP's last login date", status::RetrieveRunDate));
  commands.push_back(Reader("run-time", "print APP's last login time", status::RetrieveRunTime));
  commands.push_back(Reader("run-path", "print APP's path record", status::RetrieveRunPath));
  commands.push_back(Make("run", "APP STATE", "start APP from its path record", 2, 2,
                          [](CommandContext& c) {
                            const int32_t state = WholeNumberArgument(c.arguments[1], "STATE");
                            status::RunApplication(c.arguments[0], state);
                          }));
  commands.push_back(Make("ensure-running", "APP STATE",
                          "start APP unless it runs, and wait until it reports running", 2, 2,
                          [](CommandContext& c) {
                            const int32_t state = WholeNumberArgument(c.arguments[1], "STATE");
                            if (!status::EnsureRunning(c.arguments[0], state)) {
                              throw VekError(ErrorKind::kCannotStart, c.arguments[0],
                                             "it did not report running within " +
                                                 std::to_string(status::kStartWaitSeconds) + " seconds of its start");
                            }
                          }));
  registry.options.push_back(
      {"--status-log", "write STATUS.log (the previous one kept as STATUS.log.x)",
       [] { status::StartStatusLog(true); }});
}

}  // namespace vek::tools
