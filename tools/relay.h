#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file/entry_batch.h"
#include "platform/env.h"
#include "tools/delivery_roots.h"

// The relay of one node: it consumes the node's outgoing interface file and delivers
// each entry to the incoming interface file of the application it is addressed to, on
// this node or on another one. Where an application receives entries is written in the
// cluster-nodes folder: one databank per node, named by the node's identity, whose key
// application + " interface" names that application's incoming interface file.
namespace vek::cluster {

// Where one relay reads from and looks up addresses.
struct RelaySettings {
  std::string outgoing_file;  // "VEKC PO Input" of C:\FileLoc
  std::string nodes_folder;   // "VEKC Cluster Nodes" of C:\FileLoc
  std::string log_name = "Relay.log";
  bool log_to_stderr = false;  // each log line on standard error too, for a supervisor
  // "VEKC Delivery Roots" of C:\FileLoc, split at ";": folders beyond the cluster-nodes
  // folder's drive that incoming interface files may lie in (tools/delivery_roots.h).
  std::vector<std::string> delivery_roots;
};

// Reads the outgoing file and the cluster-nodes folder from C:\FileLoc; fails with an
// invalid-argument error naming the key that is missing.
RelaySettings ReadRelaySettings();

// The address at the front of an outgoing body: "SENDTO [" node "] " application ":"
// message, or "DO " application ":" message for this node.
struct Address {
  bool local = false;   // "DO": the node the relay runs on
  std::string node;     // the node named by "SENDTO", exactly as written
  std::string application;
  std::string message;  // every byte after the ":"
};

// The address of a body, or nothing when the body has neither form.
std::optional<Address> ParseAddress(const std::string& body);

struct DrainCount {
  int delivered = 0;
  int undelivered = 0;
  // Left in their places in the queue for a later pass because their incoming file was
  // kept locked.
  int deferred = 0;
};

class Relay {
 public:
  explicit Relay(RelaySettings settings);

  // Claims the outgoing file for this relay for as long as it lives (file/claim.h).
  // Fails with a file-in-use error that names the holder when another relay, in any
  // process, holds the claim: two relays on one queue would deliver entries twice or
  // lose them.
  void Claim();

  // Delivers every entry in the outgoing file, top first, until the file is empty or
  // `keep_going` says stop (asked before each entry). An entry that cannot be delivered
  // is appended to the side file (the outgoing file's name followed by ".undelivered")
  // with the reason in its first line, and logged; either way it leaves the queue. An
  // entry whose incoming file another process keeps locked beyond the wait's bound stays
  // in its place in the outgoing file for a later pass, as does every later entry for
  // that file in this pass, so that the other nodes are still served and each incoming
  // file receives its entries in the order they were queued. The entries are taken in
  // batches (file/entry_batch.h): a relay killed at any moment delivers at most one entry
  // twice when it starts again, and loses none.
  DrainCount Drain(const std::function<bool()>& keep_going);

  // One pass as the program runs it: Drain, whose failure leaves its entry queued and is
  // logged and told to `report` when it differs from the last one told. With
  // `summarize`, a pass that handled entries logs a summary of the backlog. False when
  // the pass failed.
  using Report = std::function<void(const std::string& failure)>;
  bool Pass(const std::function<bool()>& keep_going, const Report& report, bool summarize);

  // Serves the outgoing file until `keep_going` says stop: a pass at once, then another
  // as soon as `watch` tells of a change to the file (a change during a pass brings one
  // more), and at least one every `interval_ms`, for a change that went untold.
  void Serve(FileWatch& watch, int interval_ms, const std::function<bool()>& keep_going, const Report& report);

  // The path of the side file of undeliverable entries.
  std::string UndeliveredFile() const { return settings_.outgoing_file + ".undelivered"; }

  // Writes a line to the relay's log (or, when that fails, to standard error).
  void Log(const std::string& text);

  // The entries delivered and set aside since the last summary, and those still queued:
  // "N delivered, N set aside, N left for retry". Starts the next count afresh.
  std::string Summary();
  // Entries set aside since the last summary.
  int set_aside() const { return totals_.undelivered; }

 private:
  // What became of one entry.
  struct Outcome {
    enum Kind { kDelivered, kUndeliverable, kBusy } kind = kDelivered;
    std::string reason;  // why it was not delivered
    std::string target;  // the incoming file, when one was found
  };
  // Delivers one entry or sets it aside (true), or finds its incoming file busy (false),
  // and counts it.
  bool Handle(file::EntryBatch& batch, const file::TakenEntry& entry, DrainCount& count);
  // Where an entry goes: its source, its address and the node that address names.
  struct Route {
    std::string source;
    Address address;
    std::string node;
  };
  // Delivers one entry text, unless its incoming file was found busy in this pass.
  Outcome Deliver(const std::string& text);
  // The route of an entry text, or nothing with the reason why it has none in `*reason`.
  static std::optional<Route> RouteOf(const std::string& text, std::string* reason);
  // Writes the entry to `incoming`, held through `held`, and names the folder for the
  // batch's syncs; `outcome` carries the incoming file found.
  Outcome Hand(const Route& route, const std::string& incoming, HeldTarget& held, Outcome outcome);
  // The incoming interface file of an application on a node, or nothing with the
  // reason why there is none in `*reason`.
  std::optional<std::string> IncomingFile(const std::string& node, const std::string& application,
                                          std::string* reason);
  void KeepUndelivered(const std::string& text, const std::string& reason);

  RelaySettings settings_;
  DeliveryRoots roots_;
  std::unique_ptr<FileLock> claim_;
  DrainCount totals_;
  std::string last_failure_;  // the last failure of a pass that was told
  // Incoming files found locked by another process in the current pass.
  std::set<std::string> busy_targets_;
  // The folders of the receivers this batch wrote, held until the batch has synced them.
  std::map<std::string, std::unique_ptr<HeldFolder>> batch_folders_;
};

}  // namespace vek::cluster
