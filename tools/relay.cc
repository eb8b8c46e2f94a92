#include "tools/relay.h"

#include <chrono>
#include <exception>
#include <vector>

#include "data/paths.h"
#include "data/query.h"
#include "file/activity_log.h"
#include "file/claim.h"
#include "file/entry_batch.h"
#include "file/entry_queue.h"
#include "file/entry_text.h"
#include "file/interface_path.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/write_durability.h"
#include "status/entry_source.h"
#include "status/records.h"

namespace vek::cluster {
namespace {

constexpr char kLocations[] = "C:\\FileLoc";

// How long one batch may deliver before its entries leave the queue in one rewrite: long
// enough that a backlog takes few rewrites, short enough that a stop request is not kept
// waiting.
constexpr std::chrono::nanoseconds kBatchBudget = std::chrono::milliseconds(500);

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Does the entry text begin with a source line (as ParseEntry tells them apart)?
bool HasSourceLine(const std::string& text) {
  return UpperCase(std::string_view(text).substr(0, 10)) == "SET SOURCE";
}

std::string WithoutFinalLineEnd(const std::string& text) {
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
    return text.substr(0, text.size() - 2);
  }
  return text;
}

// Only spaces and line ends: nothing to deliver.
bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \r\n") == std::string::npos;
}

// A reason goes into one line of the side file and the log.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// A node identity names a file in the cluster-nodes folder, so it must not reach
// another folder or match several files.
bool IsSafeNodeName(const std::string& node) {
  if (node.empty() || node == "." || node == "..") return false;
  return node.find_first_of("\\/:*?\"<>|\r\n") == std::string::npos;
}

std::string ReadLocation(const char* key) {
  std::string value = Trim(data::Query(kLocations, key));
  if (value.empty()) {
    throw VekError(ErrorKind::kInvalidArgument, kLocations,
                   std::string("no \"") + key + "\" location is set");
  }
  return value;
}

}  // namespace

RelaySettings ReadRelaySettings() {
  // Without the locations databank every location is missing: that is the reason to give.
  Env& env = CurrentEnv();
  if (!env.FileExists(kLocations)) {
    throw VekError(ErrorKind::kFileNotFound, kLocations, "no locations databank", env.HostPath(kLocations));
  }
  RelaySettings settings;
  settings.outgoing_file = ReadLocation("VEKC PO Input");
  settings.nodes_folder = ReadLocation("VEKC Cluster Nodes");
  settings.delivery_roots = SplitRoots(data::Query(kLocations, "VEKC Delivery Roots"));
  return settings;
}

std::optional<Address> ParseAddress(const std::string& body) {
  Address address;
  size_t position;
  if (StartsWith(body, "SENDTO [")) {
    const size_t close = body.find(']', 8);
    if (close == std::string::npos) return std::nullopt;
    address.node = body.substr(8, close - 8);
    position = close + 1;
  } else if (StartsWith(body, "DO ")) {
    address.local = true;
    position = 3;
  } else {
    return std::nullopt;
  }
  const size_t colon = body.find(':', position);
  if (colon == std::string::npos) return std::nullopt;
  address.application = Trim(std::string_view(body).substr(position, colon - position));
  if (address.application.empty() ||
      address.application.find_first_of("\r\n") != std::string::npos) {
    return std::nullopt;
  }
  address.message = body.substr(colon + 1);
  return address;
}

Relay::Relay(RelaySettings settings)
    : settings_(std::move(settings)), roots_(settings_.nodes_folder, settings_.delivery_roots) {}

void Relay::Claim() { claim_ = file::ClaimQueue(settings_.outgoing_file, "relay"); }

std::string Relay::Summary() {
  const int64_t left = file::EntryBatch(settings_.outgoing_file).Waiting();
  const std::string summary = std::to_string(totals_.delivered) + " delivered, " +
                              std::to_string(totals_.undelivered) + " set aside, " + std::to_string(left) +
                              " left for retry";
  totals_ = DrainCount();
  return summary;
}

DrainCount Relay::Drain(const std::function<bool()>& keep_going) {
  DrainCount count;
  busy_targets_.clear();
  batch_folders_.clear();
  file::EntryBatch batch(settings_.outgoing_file);
  for (;;) {
    const FileStatus status = CurrentEnv().Stat(batch.path());
    if (!status.IsOrdinaryFile() || status.size == 0) break;
    const std::vector<file::TakenEntry> entries = batch.Take();
    if (entries.empty()) {
      // Entries that a killed relay handled before it could remove them.
      PendingSyncs none_written;
      batch.RemoveHandled(none_written);
      break;
    }
    const int64_t deadline = CurrentEnv().SteadyNanoseconds() + kBatchBudget.count();
    // The files this batch hands entries to, synced before the queue forgets them.
    PendingSyncs receivers;
    bool stop = false;
    std::exception_ptr failure;
    for (const file::TakenEntry& entry : entries) {
      if (!keep_going()) {
        stop = true;
        break;
      }
      bool delivered_or_set_aside = false;
      try {
        delivered_or_set_aside = Handle(batch, entry, count);
      } catch (...) {
        // The entry stays queued; those handled before it still leave the queue.
        failure = std::current_exception();
        break;
      }
      if (delivered_or_set_aside) {
        batch.Handled(entry);
      } else {
        batch.Deferred(entry);
      }
      if (CurrentEnv().SteadyNanoseconds() >= deadline) break;
    }
    batch.RemoveHandled(receivers);
    batch_folders_.clear();
    if (failure) std::rethrow_exception(failure);
    if (stop) break;
  }
  return count;
}

bool Relay::Pass(const std::function<bool()>& keep_going, const Report& report, bool summarize) {
  try {
    const DrainCount count = Drain(keep_going);
    last_failure_.clear();
    if (summarize && count.delivered + count.undelivered > 0) Log("Backlog done: " + Summary());
    return true;
  } catch (const VekError& error) {
    // The same failure is told once, not at every pass.
    if (error.what() != last_failure_) {
      last_failure_ = error.what();
      Log("Delivery paused, the entry stays queued: " + last_failure_);
      report(last_failure_);
    }
    return false;
  }
}

void Relay::Serve(FileWatch& watch, int interval_ms, const std::function<bool()>& keep_going,
                  const Report& report) {
  while (keep_going()) {
    Pass(keep_going, report, true);
    if (!keep_going()) break;
    watch.Wait(interval_ms);
  }
}

bool Relay::Handle(file::EntryBatch& batch, const file::TakenEntry& entry, DrainCount& count) {
  if (entry.oversized) {
    // Copied in parts, never held whole.
    const std::string reason = "larger than the entry size limit of " + std::to_string(batch.limit()) + " bytes";
    batch.CopyAside(entry, UndeliveredFile(), "Undelivered: " + reason);
    Log("Kept an undeliverable entry in [" + UndeliveredFile() + "]: " + reason);
    ++count.undelivered;
    ++totals_.undelivered;
    return true;
  }
  const std::string& text = entry.text;
  if (IsBlank(text)) {
    // A header without text (or with blank lines only) carries nothing to deliver.
    Log("Removed an entry without text from [" + settings_.outgoing_file + "]");
    return true;
  }
  const Outcome outcome = Deliver(text);
  switch (outcome.kind) {
    case Outcome::kDelivered:
      ++count.delivered;
      ++totals_.delivered;
      break;
    case Outcome::kUndeliverable:
      KeepUndelivered(text, outcome.reason);
      ++count.undelivered;
      ++totals_.undelivered;
      break;
    case Outcome::kBusy:
      // Said once per incoming file and pass: the first entry for it met the lock.
      if (!outcome.reason.empty()) {
        Log("Another process keeps [" + outcome.target + "] locked; its entries wait for a later pass (" +
            OneLine(outcome.reason) + ")");
      }
      ++count.deferred;
      return false;
  }
  return true;
}

Relay::Outcome Relay::Deliver(const std::string& text) {
  Outcome outcome;
  outcome.kind = Outcome::kUndeliverable;
  const std::optional<Route> route = RouteOf(text, &outcome.reason);
  if (!route) return outcome;
  const std::optional<std::string> incoming = IncomingFile(route->node, route->address.application, &outcome.reason);
  if (!incoming) return outcome;

  const std::string resolved = file::ResolveInterfacePath(*incoming);
  HeldTarget held;
  if (std::optional<std::string> refusal = roots_.Refusal(resolved, &held)) {
    outcome.reason = "will not write to [" + *incoming + "]: " + *refusal;
    return outcome;
  }
  if (held.folder == nullptr) {
    outcome.reason = "cannot write to [" + *incoming + "] (its folder does not exist)";
    return outcome;
  }
  outcome.target = resolved;
  if (busy_targets_.count(outcome.target) != 0) {
    outcome.kind = Outcome::kBusy;
    outcome.reason.clear();
    return outcome;
  }
  return Hand(*route, *incoming, held, outcome);
}

std::optional<Relay::Route> Relay::RouteOf(const std::string& text, std::string* reason) {
  Route route;
  StringPair entry;
  try {
    entry = status::ParseEntry(text);
  } catch (const VekError& error) {
    *reason = std::string("unreadable source line (") + error.what() + ")";
    return std::nullopt;
  }
  if (!file::IsPlainNodeName(entry.first)) {
    *reason = "invalid source [" + OneLine(entry.first) + "]: it holds \"[\", \"]\", \":\" or a control character";
    return std::nullopt;
  }
  route.source = entry.first;
  // ParseEntry keeps a text without a source line whole, with the line end that
  // WriteEntry added; the sender's body is the text without it.
  const std::string body = HasSourceLine(text) ? entry.second : WithoutFinalLineEnd(text);
  const std::optional<Address> address = ParseAddress(body);
  if (!address) {
    *reason =
        "no address: the body begins with neither \"SENDTO [node] application:\" nor "
        "\"DO application:\"";
    return std::nullopt;
  }
  if (IsBlank(address->message)) {
    *reason = "nothing to deliver to " + address->application;
    return std::nullopt;
  }
  route.address = *address;
  route.node = address->local ? status::RetrieveLocalID() : address->node;
  if (address->local && Trim(route.node).empty()) {
    *reason = "this node has no \"Local ID\" in its STATUS databank";
    return std::nullopt;
  }
  return route;
}

Relay::Outcome Relay::Hand(const Route& route, const std::string& incoming, HeldTarget& held, Outcome outcome) {
  std::string source = route.source;
  const std::string delivered = status::ComposeEntry(&source, route.address.message);
  // Written through the folder the check opened, never through the path looked up again.
  std::string target = held.path;
  try {
    // That path lasts only while its folder is held: the first one of each receiver is
    // kept until the batch has synced it.
    PendingSyncs through_held_folder;
    file::WriteEntry(&target, delivered);
  } catch (const VekError& error) {
    if (error.kind() == ErrorKind::kFileInUse) {
      // Another process holds its lock: not the entry's fault, and no reason to keep
      // the other nodes waiting.
      busy_targets_.insert(outcome.target);
      outcome.kind = Outcome::kBusy;
      outcome.reason = error.what();
      return outcome;
    }
    outcome.reason = "cannot write to [" + incoming + "] (" + error.what() + ")";
    return outcome;
  }
  if (batch_folders_.count(outcome.target) == 0) {
    NoteWrite(CurrentEnv(), held.path);
    batch_folders_[outcome.target] = std::move(held.folder);
  }
  Log("Delivered an entry from [" + source + "] to " + route.address.application + " on [" + route.node + "] in [" +
      outcome.target + "]");
  outcome.kind = Outcome::kDelivered;
  return outcome;
}

std::optional<std::string> Relay::IncomingFile(const std::string& node,
                                               const std::string& application,
                                               std::string* reason) {
  if (!IsSafeNodeName(node)) {
    *reason = "invalid node name [" + node + "]";
    return std::nullopt;
  }
  const std::string node_file = settings_.nodes_folder + "\\" + node;
  std::string incoming;
  try {
    if (!CurrentEnv().FileExists(data::ResolveDatabankPath(node_file))) {
      *reason = "unknown node [" + node + "]: no file [" + node_file + "]";
      return std::nullopt;
    }
    incoming = Trim(data::Query(node_file, application + " interface"));
  } catch (const VekError& error) {
    *reason = "cannot read [" + node_file + "] (" + error.what() + ")";
    return std::nullopt;
  }
  if (incoming.empty()) {
    *reason = "unknown application [" + application + "] on node [" + node + "]: no \"" +
             application + " interface\" in [" + node_file + "]";
    return std::nullopt;
  }
  return incoming;
}

void Relay::KeepUndelivered(const std::string& text, const std::string& reason) {
  std::string side = UndeliveredFile();
  file::WriteEntry(&side, "Undelivered: " + OneLine(reason) + "\r\n" + WithoutFinalLineEnd(text));
  Log("Kept an undeliverable entry in [" + side + "]: " + OneLine(reason));
}

void Relay::Log(const std::string& text) {
  if (settings_.log_to_stderr) WriteToStandardError("vek-relay: " + text + "\n");
  // The log is a record for the operator; failing to write it must not stop delivery.
  try {
    file::WriteLog(settings_.log_name, text);
  } catch (const VekError& error) {
    WriteToStandardError("vek-relay: cannot log to " + settings_.log_name + ": " + error.what() + "\n");
  }
}

}  // namespace vek::cluster
