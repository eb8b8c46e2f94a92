#pragma once

#include <memory>
#include <string>

// Where a host path really leads, for checks that a file lies inside a folder.
namespace vek {

// The absolute host path of the existing folder `host_folder` with every link resolved,
// or "" when no folder is there.
std::string ResolvedFolder(const std::string& host_folder);

// The folder part of a host path with its trailing separator, or "." when it has none.
std::string HostFolderOf(const std::string& host_path);

// Is the resolved folder `folder` the resolved folder `root` or inside it? (Windows
// compares without regard to letter case, as its file system does.)
bool IsWithinFolder(const std::string& folder, const std::string& root);

// A folder opened from a root one folder at a time, never through a link, and held while
// files in it are written: a folder on the way swapped for a link after the opening
// cannot turn those writes elsewhere, since they act on the folder opened, not on a path
// looked up again.
class HeldFolder {
 public:
  virtual ~HeldFolder() = default;
  // The system path through which the file `target` of the held folder (`target_host`
  // its host path) is reached in that very folder for as long as it is held. POSIX: the
  // process's own name for the open folder, then the file's name; Windows: `target`,
  // since the folders from the root on cannot be renamed or removed while held.
  virtual std::string PathTo(const std::string& target, const std::string& target_host) const = 0;
};

// Holds `folder`, reached from `root` (both resolved host folders, `folder` within
// `root`). Throws a permission error when a folder on the way is a link (or, on Windows,
// the opened folder no longer lies within the root), and the system's error when one is
// missing.
std::unique_ptr<HeldFolder> HoldFolderBeneath(const std::string& root, const std::string& folder);

}  // namespace vek
