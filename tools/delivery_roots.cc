#include "tools/delivery_roots.h"

#include "platform/env.h"
#include "platform/error.h"
#include "platform/real_path.h"
#include "platform/text.h"

namespace vek::cluster {
namespace {

// The drive of a system path ("S:\Nodes" -> "S:\"), or for a host path the folder that
// holds it.
std::string DefaultRoot(const std::string& nodes_folder) {
  if (nodes_folder.size() >= 2 && nodes_folder[1] == ':') return nodes_folder.substr(0, 2) + "\\";
  const size_t separator = nodes_folder.find_last_of("\\/", nodes_folder.find_last_not_of("\\/"));
  return separator == std::string::npos ? nodes_folder : nodes_folder.substr(0, separator + 1);
}

}  // namespace

std::vector<std::string> SplitRoots(const std::string& setting) {
  std::vector<std::string> roots;
  size_t start = 0;
  while (start <= setting.size()) {
    size_t end = setting.find(';', start);
    if (end == std::string::npos) end = setting.size();
    std::string root = Trim(std::string_view(setting).substr(start, end - start));
    if (!root.empty()) roots.push_back(std::move(root));
    start = end + 1;
  }
  return roots;
}

DeliveryRoots::DeliveryRoots(const std::string& nodes_folder, const std::vector<std::string>& extra_roots) {
  Env& env = CurrentEnv();
  std::vector<std::string> named = {DefaultRoot(nodes_folder)};
  named.insert(named.end(), extra_roots.begin(), extra_roots.end());
  for (const std::string& root : named) {
    const std::string resolved = ResolvedFolder(env.HostPath(root));
    if (!resolved.empty()) roots_.push_back(resolved);
  }
}

std::optional<std::string> DeliveryRoots::Refusal(const std::string& target, HeldTarget* held) const {
  Env& env = CurrentEnv();
  const std::string host = env.HostPath(target);
  const std::string folder = ResolvedFolder(HostFolderOf(host));
  if (folder.empty()) return std::nullopt;
  const std::string* root = nullptr;
  for (const std::string& candidate : roots_) {
    if (root == nullptr && IsWithinFolder(folder, candidate)) root = &candidate;
  }
  if (root == nullptr) {
    return std::string(
        "it lies outside the delivery roots (the cluster-nodes folder's drive and \"VEKC Delivery Roots\")");
  }
  try {
    held->folder = HoldFolderBeneath(*root, folder);
  } catch (const VekError& error) {
    return std::string("its folder cannot be opened within the delivery roots (") + error.what() + ")";
  }
  held->path = held->folder->PathTo(target, host);
  const FileStatus status = env.Stat(held->path);
  if (status.link) return std::string("it is a link");
  if (status.exists && !status.regular) return std::string("it is not an ordinary file");
  return std::nullopt;
}

}  // namespace vek::cluster
