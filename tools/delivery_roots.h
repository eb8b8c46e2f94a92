#pragma once

#include <optional>
#include <string>
#include <vector>

// The folders a relay may deliver into. A node file in the shared cluster-nodes folder
// names where each application of that node receives entries; whoever can write that
// folder could point a relay at any file of the machine. So an incoming interface file
// must lie in a folder within a delivery root: by default the drive of the cluster-nodes
// folder (for a host path, the folder that holds the cluster-nodes folder), widened by
// the ";"-separated folders of "VEKC Delivery Roots" in C:\FileLoc.
namespace vek::cluster {

class DeliveryRoots {
 public:
  // `nodes_folder` and `extra_roots` are system paths.
  DeliveryRoots(const std::string& nodes_folder, const std::vector<std::string>& extra_roots);

  // Why the relay may not write the incoming interface file `target` (a resolved system
  // path), or nothing when it may: its folder lies outside every root (links resolved),
  // or the file is a link, a folder, a device or anything but an ordinary file. A folder
  // that does not exist is left to the write, which reports it.
  std::optional<std::string> Refusal(const std::string& target) const;

 private:
  std::vector<std::string> roots_;  // resolved host folders
};

// The ";"-separated list of a setting, each item trimmed, empty items dropped.
std::vector<std::string> SplitRoots(const std::string& setting);

}  // namespace vek::cluster
