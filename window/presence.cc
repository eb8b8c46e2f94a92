// Beside the form: the board's presence in its node file of the cluster-nodes folder, the
// peers' presence read from theirs, and the identity and queue state for the status line.
#include <algorithm>
#include <climits>
#include <exception>

#include "data/paths.h"
#include "data/query.h"
#include "data/set.h"
#include "file/interface_path.h"
#include "platform/env.h"
#include "platform/text.h"
#include "window/board_window.h"
#include "window/stamp_text.h"

namespace vek::window {
bool IsSafeNodeName(const std::string& node) {
  if (node.empty() || node == "." || node == "..") return false;
  return node.find_first_of("\\/:*?\"<>|\r\n") == std::string::npos;
}

namespace {

std::string SizeText(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  if (bytes < 1024 * 1024) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes / (1024 * 1024)) + " MB";
}

}  // namespace

std::string Window::NodeFile(const std::string& node) const {
  const std::string name = Trim(node);
  if (Trim(ClusterNodesDir).empty() || !IsSafeNodeName(name)) return "";
  return ClusterNodesDir + "\\" + name;
}

void Window::KeepPresence(bool running) {
  const LocalDateTime now = CurrentEnv().Now();
  last_presence_ = SecondsOf(now);
  ReadPeers();
  // Only a node the cluster knows (it has a node file) records its presence: a file
  // made here would add a user to every board.
  const std::string file = NodeFile(LocalID);
  if (file.empty() || !CurrentEnv().FileExists(data::ResolveDatabankPath(file))) return;
  data::Set(file, "Brevant running", running ? "Yes" : "No");
  data::Set(file, "Brevant last seen", StampText(now));
}

void Window::ReadPeers() {
  const int64_t now = SecondsOf(CurrentEnv().Now());
  last_peer_look_ = now;
  presence_.assign(static_cast<size_t>(IDList.Count()), Presence::kUnknown);
  for (int i = 0; i < IDList.Count(); ++i) {
    const std::string& user = IDList.Item(i);
    if (!Trim(LocalID).empty() && EqualTrimmedNoCase(user, LocalID)) {
      presence_[i] = Presence::kSelf;
      continue;
    }
    const std::string file = NodeFile(user);
    if (file.empty()) continue;
    try {
      const std::string running = Trim(data::Query(file, "Brevant running"));
      const std::optional<int64_t> seen = SecondsOfStamp(Trim(data::Query(file, "Brevant last seen")));
      if (running.empty() && !seen) continue;
      presence_[i] = WeighPeer(user, running, seen, now);
    } catch (const std::exception&) {
      // An unreadable node file leaves that user's presence unknown.
    }
  }
}

Presence Window::WeighPeer(const std::string& user, const std::string& running, std::optional<int64_t> seen,
                           int64_t now) {
  PeerSign& peer = peers_[UpperCase(Trim(user))];
  const int64_t stamp = seen.value_or(INT64_MIN);
  const bool says_running = EqualNoCase(running, "Yes");
  if (peer.shown == Presence::kUnknown || stamp > peer.newest) {
    // A first look, or a new sign: a newer stamp (a start, a renewal or a clean exit).
    peer.newest = std::max(peer.newest, stamp);
    peer.shown = says_running ? Presence::kRunning : Presence::kStopped;
  } else if (!says_running && stamp == peer.newest) {
    // A clean exit within the second of the last renewal.
    peer.shown = Presence::kStopped;
  }
  // A copy of the file older than what was read before is no sign of life. A board that
  // died without saying so stops renewing its stamp: after the silence it is not running.
  if (peer.shown == Presence::kRunning && (!seen || now - peer.newest > kStaleSeconds)) {
    peer.shown = Presence::kStopped;
  }
  return peer.shown;
}

Presence Window::UserPresence(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= presence_.size()) return Presence::kUnknown;
  return presence_[static_cast<size_t>(index)];
}

std::string Window::IdentityText() const {
  return Trim(LocalID).empty() ? "Local ID: not set" : "Local ID: " + LocalID;
}

std::string Window::QueueText() {
  std::string incoming = "Incoming queue: not set";
  if (!Trim(InterfaceFile).empty()) {
    const FileStatus status = CurrentEnv().Stat(file::ResolveInterfacePath(InterfaceFile));
    if (!status.exists) {
      incoming = "Incoming queue: empty (no file yet)";
    } else {
      incoming = status.size == 0 ? "Incoming queue: empty" : "Incoming queue: " + SizeText(status.size) + " waiting";
    }
    if (unnoted_ > 0) incoming += ", " + std::to_string(unnoted_) + " stored messages still being counted";
  }
  const std::string outgoing =
      Trim(POInputFile).empty() ? "Outgoing queue: not set (posts cannot be sent)" : "Outgoing queue: " + POInputFile;
  return incoming + "  |  " + outgoing;
}

}  // namespace vek::window
