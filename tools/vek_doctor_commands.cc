// vek doctor: checks this node end to end, one line per check, each failure with the
// command that mends it.
#include <algorithm>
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
#include "platform/temporary_folder.h"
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

// "vek db set 'C:\FileLoc' ": the start of a command that sets a location.
std::string SetLocation() { return "vek db set " + Quoted(kLocations) + " "; }

// The node's identity from its STATUS databank, "" when either is not set.
std::string LocalId() {
  const std::string status = Location("STATUS");
  return status.empty() ? "" : Trim(data::Query(status, "Local ID"));
}

// This node's file in the users folder, "" without a users folder or an identity.
std::string NodeFile() {
  const std::string nodes = Location("VEKC Cluster Nodes");
  const std::string id = LocalId();
  return nodes.empty() || id.empty() ? "" : nodes + "\\" + id;
}

// The board's incoming queue and its databank, as the board takes them at its start.
std::string BoardQueue() {
  const std::string queue = Location("Brevant interface");
  return queue.empty() ? FilesFolder(CurrentEnv()) + "\\Input.Pof" : queue;
}
std::string BoardDatabank() {
  const std::string bank = Location("Brevant data");
  return bank.empty() ? FilesFolder(CurrentEnv()) + "\\BrvData" : bank;
}

Outcome CheckLocationsReadable() {
  Env& env = CurrentEnv();
  if (!env.FileExists(kLocations)) {
    return Failure{"no locations databank at " + env.HostPath(kLocations),
                   SetLocation() + "STATUS " + Quoted("C:\\VEK\\STATUS")};
  }
  env.OpenForReading(kLocations);
  return std::nullopt;
}

Outcome CheckStatusSet() {
  if (!Location("STATUS").empty()) return std::nullopt;
  return Failure{"no \"STATUS\" location: the records would go to the temporary folder",
                 SetLocation() + "STATUS " + Quoted("C:\\VEK\\STATUS")};
}

Outcome CheckLocalId() {
  if (!LocalId().empty()) return std::nullopt;
  const std::string status = Location("STATUS");
  return Failure{"no \"Local ID\" record", "vek db set " + Quoted(status.empty() ? "C:\\VEK\\STATUS" : status) + " " +
                                               Quoted("Local ID") + " NODENAME"};
}

Outcome CheckOutgoingQueue() {
  const std::string outgoing = Location("VEKC PO Input");
  if (outgoing.empty()) {
    return Failure{"no \"VEKC PO Input\" location",
                   SetLocation() + Quoted("VEKC PO Input") + " " + Quoted("C:\\VEK\\Outgoing.Pof")};
  }
  const std::string path = file::ResolveInterfacePath(outgoing);
  const auto why = WhyNotWritable(path);
  if (!why) return std::nullopt;
  return Failure{*why, kOnWindows ? "mkdir " + Quoted(CurrentEnv().HostPath(FolderOf(path)))
                                  : "mkdir -p \"$(dirname \"$(vek path --host " + Quoted(outgoing) + ")\")\""};
}

Outcome CheckNodeFile() {
  const std::string nodes = Location("VEKC Cluster Nodes");
  if (nodes.empty()) {
    return Failure{"no \"VEKC Cluster Nodes\" location",
                   SetLocation() + Quoted("VEKC Cluster Nodes") + " " + Quoted("S:\\Nodes")};
  }
  const std::string id = LocalId();
  const std::string name = id.empty() ? "NODENAME" : id;
  const std::string node_file = nodes + "\\" + name;
  const std::string fix = "vek db set " + Quoted(node_file) + " " + Quoted("Brevant interface") + " " +
                          Quoted("S:\\Interfaces\\" + name + "\\Brevant.Pof");
  if (id.empty()) return Failure{"no Local ID to name the node file", fix};
  if (!CurrentEnv().FileExists(data::ResolveDatabankPath(node_file))) return Failure{"no node file " + node_file, fix};
  if (Trim(data::Query(node_file, "Brevant interface")).empty()) {
    return Failure{node_file + " has no \"Brevant interface\"", fix};
  }
  return std::nullopt;
}

Outcome CheckDeliveryRoots() {
  const std::string node_file = NodeFile();
  const std::string queue = node_file.empty() ? "" : Trim(data::Query(node_file, "Brevant interface"));
  if (queue.empty()) {
    return Failure{"no queue of this node to check", SetLocation() + Quoted("VEKC Delivery Roots") + " FOLDER"};
  }
  const cluster::DeliveryRoots roots(Location("VEKC Cluster Nodes"),
                                     cluster::SplitRoots(data::Query(kLocations, "VEKC Delivery Roots")));
  cluster::HeldTarget held;
  const auto refusal = roots.Refusal(file::ResolveInterfacePath(queue), &held);
  if (!refusal) return std::nullopt;
  return Failure{*refusal, SetLocation() + Quoted("VEKC Delivery Roots") + " " + Quoted(FolderOf(queue))};
}

Outcome CheckBoardFiles() {
  const std::string queue = BoardQueue();
  const std::string bank = BoardDatabank();
  if (const auto why = WhyNotWritable(file::ResolveInterfacePath(queue))) {
    return Failure{"queue " + queue + ": " + *why, SetLocation() + Quoted("Brevant interface") + " FILE"};
  }
  if (const auto why = WhyNotWritable(data::ResolveDatabankPath(bank))) {
    return Failure{"databank " + bank + ": " + *why, SetLocation() + Quoted("Brevant data") + " FILE"};
  }
  return std::nullopt;
}

Outcome CheckRelay() {
  const std::string outgoing = Location("VEKC PO Input");
  if (outgoing.empty()) {
    return Failure{"no outgoing queue", SetLocation() + Quoted("VEKC PO Input") + " " + Quoted("C:\\VEK\\Outgoing.Pof")};
  }
  if (!file::ClaimHolder(outgoing, "relay")) return Failure{"no relay holds " + outgoing, kStartRelay};
  return std::nullopt;
}

Outcome CheckPresence() {
  const std::string node_file = NodeFile();
  if (node_file.empty()) return Failure{"no node file to read it from", kStartBoard};
  if (UpperCase(Trim(data::Query(node_file, "Brevant running"))) != "YES") {
    return Failure{"the board is not running", kStartBoard};
  }
  const auto age = SecondsSince(Trim(data::Query(node_file, "Brevant last seen")), CurrentEnv().Now());
  if (!age || *age > kPresenceStaleSeconds) return Failure{"the board has not been seen for three minutes", kStartBoard};
  return std::nullopt;
}

// The folder the programs keep their temporary files in must be this user's alone:
// another user could otherwise read them, or plant files the programs then take.
Outcome CheckTemporaryFolder() {
  Env& env = CurrentEnv();
  const std::string folder = TemporaryFolderForReading(env);
  const std::string host = env.HostPath(folder);
  const std::string own_folder = kOnWindows ? "set VEK=%LOCALAPPDATA%\\vek\\Temp & mkdir \"%VEK%\""
                                            : "export VEK=\"$HOME/.cache/vek\"; mkdir -m 700 -p \"$VEK\"";
  const FileStatus status = env.Stat(folder);
  if (!status.exists) return Failure{host + " does not exist", (kOnWindows ? "mkdir " : "mkdir -m 700 -p ") + Quoted(host)};
  if (status.link) return Failure{host + " is a link", own_folder};
  if (!status.folder) return Failure{host + " is not a folder", own_folder};
  if (status.shared) return Failure{host + " is open to other users", "chmod 700 " + Quoted(host)};
  return std::nullopt;
}

// A volume short of room fails writes midway: entries wait, rewrites are refused.
constexpr int64_t kLeastFreeBytes = int64_t{50} * 1024 * 1024;
constexpr int64_t kLeastFreePercent = 1;

Outcome CheckFreeSpace() {
  Env& env = CurrentEnv();
  std::vector<std::string> folders;
  for (const std::string& path :
       {file::ResolveInterfacePath(Location("VEKC PO Input")), file::ResolveInterfacePath(BoardQueue()),
        data::ResolveDatabankPath(BoardDatabank()), data::ResolveDatabankPath(Location("STATUS"))}) {
    const std::string folder = FolderOf(path);
    if (path.empty() || !env.Stat(folder).folder) continue;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  for (const std::string& folder : folders) {
    const DiskSpace space = env.FreeSpace(folder);
    if (space.available >= kLeastFreeBytes && space.available * 100 >= space.total * kLeastFreePercent) continue;
    const std::string host = env.HostPath(folder);
    return Failure{"only " + std::to_string(space.available / (1024 * 1024)) + " MB free on the volume of " + host,
                   (kOnWindows ? "dir /s " + Quoted(host) : "du -xsh " + Quoted(host) + "/* | sort -h") +
                       " (then remove what is not needed)"};
  }
  return std::nullopt;
}

std::vector<Check> Checks() {
  return {
      {"C:\\FileLoc can be read", CheckLocationsReadable},
      {"the STATUS databank is set", CheckStatusSet},
      {"the Local ID is set", CheckLocalId},
      {"the outgoing queue is set and writable", CheckOutgoingQueue},
      {"this node's file names its queues", CheckNodeFile},
      {"the delivery roots hold this node's queue", CheckDeliveryRoots},
      {"the board's queue and databank are writable", CheckBoardFiles},
      {"a relay serves the outgoing queue", CheckRelay},
      {"the board's presence is fresh", CheckPresence},
      {"the temporary folder is private", CheckTemporaryFolder},
      {"there is free disk space", CheckFreeSpace},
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
