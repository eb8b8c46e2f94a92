#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/real_path.h"

// The folders a relay may deliver into. A node file in the shared cluster-nodes folder
// names where each application of that node receives entries; whoever can write that
// folder could point a relay at any file of the machine. So an incoming interface file
// must lie in a folder within a delivery root: by default the drive of the cluster-nodes
// folder (for a host path, the folder that holds the cluster-nodes folder), widened by
// the ";"-separated folders of "VEKC Delivery Roots" in C:\FileLoc.
namespace vek::cluster {

// An incoming interface file the relay may write: its folder, opened from a root and
// held, and the path that reaches the file in that very folder.
struct HeldTarget {
  std::unique_ptr<HeldFolder> folder;  // null when the file's folder does not exist
  std::string path;
};

class DeliveryRoots {
 public:
  // `nodes_folder` and `extra_roots` are system paths.
  DeliveryRoots(const std::string& nodes_folder, const std::vector<std::string>& extra_roots);

  // Why the relay may not write the incoming interface file `target` (a resolved system
  // path), or nothing when it may, with `held` then set: its folder lies outside every
  // root (links resolved), a folder on the way from the root is a link, or the file is a
  // link, a folder, a device or anything but an ordinary file. The check and the write
  // act on the same folder: the write goes through `held->path` while `held` is kept, so
  // a folder swapped for a link meanwhile cannot send it elsewhere. A folder that does
  // not exist leaves `held->folder` null.
  std::optional<std::string> Refusal(const std::string& target, HeldTarget* held) const;

 private:
  std::vector<std::string> roots_;  // resolved host folders
};

// The ";"-separated list of a setting, each item trimmed, empty items dropped.
std::vector<std::string> SplitRoots(const std::string& setting);

}  // namespace vek::cluster
