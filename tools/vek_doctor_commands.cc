// vek doctor: checks this node end to end, one line per check, each failure with the
// command that mends it.
#include <ctime>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/paths.h"
#include "data/query.h"
#include "file/claim.h"
#include "file/interface_path.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/files_folder.h"
#include "platform/host_system.h"
#include "platform/text.h"
#include "tools/delivery_roots.h"
#include "tools/vek_commands.h"

namespace vek::tools {
namespace {

const char kLocations[] = "C:\\FileLoc";
// A board writes its presence every minute; three missed turns make it stale.
constexpr double kPresenceStaleSeconds = 180;

// What one check found: nothing when it passed, else why not and the command that mends it.
struct Failure {
  std::string why;
  std::string fix;
};
using Outcome = std::optional<Failure>;

struct Check {
  std::string what;
  std::function<Outcome()> run;
};

constexpr bool kOnWindows = kHostSystem == HostSystem::kWindows;

// A word of a fix command for the host's shell. A POSIX shell keeps backslashes and
// blanks within single quotes; cmd.exe knows double quotes only, and no path or key
// holds one.
std::string Quoted(const std::string& text) {
  if (kOnWindows) return "\"" + text + "\"";
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// How the host starts the relay and the board: the relay's scheduled task or systemd
// unit, the board from the desktop's shell.
const char* const kStartRelay =
    kOnWindows ? "schtasks /Run /TN \"Vek relay\"" : "systemctl --user start vek-relay (or: vek-relay &)";
const char* const kStartBoard = kOnWindows ? "start brevant.exe" : "brevant &";

std::string Location(const std::string& key) { return Trim(data::Query(kLocations, key)); }

std::string FolderOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? "." : path.substr(0, separator);
}

// Why the file at `path` (a resolved system path) cannot be written, or nothing when it
// can be, or can be created in its folder.
std::optional<std::string> WhyNotWritable(const std::string& path) {
  Env& env = CurrentEnv();
  const FileStatus status = env.Stat(path);
  if (status.folder) return path + " is a folder";
  if (status.exists) {
    env.OpenForUpdate(path);  // fails with the system's reason
    return std::nullopt;
  }
  const std::string folder = FolderOf(path);
  if (!env.Stat(folder).folder) return "its folder " + folder + " does not exist";
  if (!env.CanCreateFilesIn(folder)) return "its folder " + folder + " cannot be written";
  return std::nullopt;
}

// The seconds between a "yyyy-mm-dd hh:mm:ss" stamp of local time and now, or nothing
// for a text that is no stamp.
std::optional<double> SecondsSince(const std::string& stamp, const LocalDateTime& now) {
  std::tm then{};
  char end = 0;
  if (std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &then.tm_year, &then.tm_mon, &then.tm_mday,
                  &then.tm_hour, &then.tm_min, &then.tm_sec, &end) != 6) {
    return std::nullopt;
  }
  then.tm_year -= 1900;
  then.tm_mon -= 1;
  then.tm_isdst = -1;
  std::tm current{};
  current.tm_year = now.year - 1900;
  current.tm_mon = now.month - 1;
  current.tm_mday = now.day;
  current.tm_hour = now.hour;
  current.tm_min = now.minute;
  current.tm_sec = now.second;
  current.tm_isdst = -1;
  return std::difftime(std::mktime(&current), std::mktime(&then));
}

std::vector<Check> Checks() {
  const std::string set_location = "vek db set " + Quoted(kLocations) + " ";
  return {
      {"C:\\FileLoc can be read",
       [set_location]() -> Outcome {
         Env& env = CurrentEnv();
         if (!env.FileExists(kLocations)) {
           return Failure{"no locations databank at " + env.HostPath(kLocations),
                          set_location + "STATUS " + Quoted("C:\\VEK\\STATUS")};
         }
         env.OpenForReading(kLocations);
         return std::nullopt;
       }},
      {"the STATUS databank is set",
       [set_location]() -> Outcome {
         if (!Location("STATUS").empty()) return std::nullopt;
         return Failure{"no \"STATUS\" location: the records would go to the temporary folder",
                        set_location + "STATUS " + Quoted("C:\\VEK\\STATUS")};
       }},
      {"the Local ID is set",
       []() -> Outcome {
         const std::string status = Location("STATUS");
         if (!status.empty() && !Trim(data::Query(status, "Local ID")).empty()) return std::nullopt;
         return Failure{"no \"Local ID\" record",
                        "vek db set " + Quoted(status.empty() ? "C:\\VEK\\STATUS" : status) + " " + Quoted("Local ID") +
                            " NODENAME"};
       }},
      {"the outgoing queue is set and writable",
       [set_location]() -> Outcome {
         const std::string outgoing = Location("VEKC PO Input");
         if (outgoing.empty()) {
           return Failure{"no \"VEKC PO Input\" location",
                          set_location + Quoted("VEKC PO Input") + " " + Quoted("C:\\VEK\\Outgoing.Pof")};
         }
         const std::string path = file::ResolveInterfacePath(outgoing);
         const auto why = WhyNotWritable(path);
         if (!why) return std::nullopt;
         return Failure{*why, kOnWindows ? "mkdir " + Quoted(CurrentEnv().HostPath(FolderOf(path)))
                                         : "mkdir -p \"$(dirname \"$(vek path --host " + Quoted(outgoing) + ")\")\""};
       }},
      {"this node's file names its queues",
       [set_location]() -> Outcome {
         const std::string nodes = Location("VEKC Cluster Nodes");
         if (nodes.empty()) {
           return Failure{"no \"VEKC Cluster Nodes\" location",
                          set_location + Quoted("VEKC Cluster Nodes") + " " + Quoted("S:\\Nodes")};
         }
         const std::string id = Location("STATUS").empty() ? "" : Trim(data::Query(Location("STATUS"), "Local ID"));
         const std::string node_file = nodes + "\\" + (id.empty() ? "NODENAME" : id);
         const std::string fix = "vek db set " + Quoted(node_file) + " " + Quoted("Brevant interface") + " " +
                                 Quoted("S:\\Interfaces\\" + (id.empty() ? "NODENAME" : id) + "\\Brevant.Pof");
         if (id.empty()) return Failure{"no Local ID to name the node file", fix};
         if (!CurrentEnv().FileExists(data::ResolveDatabankPath(node_file))) {
           return Failure{"no node file " + node_file, fix};
         }
         if (Trim(data::Query(node_file, "Brevant interface")).empty()) {
           return Failure{node_file + " has no \"Brevant interface\"", fix};
         }
         return std::nullopt;
       }},
      {"the delivery roots hold this node's queue",
       [set_location]() -> Outcome {
         const std::string nodes = Location("VEKC Cluster Nodes");
         const std::string status = Location("STATUS");
         const std::string id = status.empty() ? "" : Trim(data::Query(status, "Local ID"));
         const std::string queue =
             nodes.empty() || id.empty() ? "" : Trim(data::Query(nodes + "\\" + id, "Brevant interface"));
         if (queue.empty()) {
           return Failure{"no queue of this node to check", set_location + Quoted("VEKC Delivery Roots") + " FOLDER"};
         }
         const cluster::DeliveryRoots roots(nodes, cluster::SplitRoots(data::Query(kLocations, "VEKC Delivery Roots")));
         cluster::HeldTarget held;
         const auto refusal = roots.Refusal(file::ResolveInterfacePath(queue), &held);
         if (!refusal) return std::nullopt;
         return Failure{*refusal, set_location + Quoted("VEKC Delivery Roots") + " " + Quoted(FolderOf(queue))};
       }},
      {"the board's queue and databank are writable",
       [set_location]() -> Outcome {
         const std::string own = FilesFolder(CurrentEnv());
         std::string queue = Location("Brevant interface");
         std::string bank = Location("Brevant data");
         if (queue.empty()) queue = own + "\\Input.Pof";
         if (bank.empty()) bank = own + "\\BrvData";
         if (const auto why = WhyNotWritable(file::ResolveInterfacePath(queue))) {
           return Failure{"queue " + queue + ": " + *why, set_location + Quoted("Brevant interface") + " FILE"};
         }
         if (const auto why = WhyNotWritable(data::ResolveDatabankPath(bank))) {
           return Failure{"databank " + bank + ": " + *why, set_location + Quoted("Brevant data") + " FILE"};
         }
         return std::nullopt;
       }},
      {"a relay serves the outgoing queue",
       [set_location]() -> Outcome {
         const std::string outgoing = Location("VEKC PO Input");
         if (outgoing.empty()) {
           return Failure{"no outgoing queue",
                          set_location + Quoted("VEKC PO Input") + " " + Quoted("C:\\VEK\\Outgoing.Pof")};
         }
         if (!file::ClaimHolder(outgoing, "relay")) {
           return Failure{"no relay holds " + outgoing, kStartRelay};
         }
         return std::nullopt;
       }},
      {"the board's presence is fresh",
       []() -> Outcome {
         const std::string nodes = Location("VEKC Cluster Nodes");
         const std::string status = Location("STATUS");
         const std::string id = status.empty() ? "" : Trim(data::Query(status, "Local ID"));
         if (nodes.empty() || id.empty()) return Failure{"no node file to read it from", kStartBoard};
         const std::string node_file = nodes + "\\" + id;
         if (UpperCase(Trim(data::Query(node_file, "Brevant running"))) != "YES") {
           return Failure{"the board is not running", kStartBoard};
         }
         const auto age = SecondsSince(Trim(data::Query(node_file, "Brevant last seen")), CurrentEnv().Now());
         if (!age || *age > kPresenceStaleSeconds) {
           return Failure{"the board has not been seen for three minutes", kStartBoard};
         }
         return std::nullopt;
       }},
  };
}

void RunChecks(CommandContext& c) {
  bool all_passed = true;
  for (const Check& check : Checks()) {
    Outcome outcome;
    try {
      outcome = check.run();
    } catch (const std::exception& error) {
      outcome = Failure{error.what(), "see the reason"};
    }
    if (!outcome) {
      c.out << "ok    " << check.what << "\n";
      continue;
    }
    all_passed = false;
    c.out << "FAIL  " << check.what << ": " << outcome->why << " (fix: " << outcome->fix << ")\n";
  }
  c.found = all_passed;
}

}  // namespace

void AddDoctorCommands(Registry& registry) {
  registry.commands.push_back({{"doctor"}, "",
                               "check this node end to end: one line per check, each failure with the command that "
                               "mends it; exit status 0 only when every check passes",
                               0, 0, RunChecks, "", "vek doctor || echo 'mend what failed, then run it again'"});
}

}  // namespace vek::tools
