#pragma once

#include <string>

// Where a host path really leads, for checks that a file lies inside a folder.
namespace vek {

// The absolute host path of the existing folder `host_folder` with every link resolved,
// or "" when no folder is there.
std::string ResolvedFolder(const std::string& host_folder);

// Is there a symbolic link at `host_path` itself (not followed)? On Windows: any
// reparse point (a symbolic link or a junction).
bool IsSymbolicLink(const std::string& host_path);

// The folder part of a host path with its trailing separator, or "." when it has none.
std::string HostFolderOf(const std::string& host_path);

// Is the resolved folder `folder` the resolved folder `root` or inside it? (Windows
// compares without regard to letter case, as its file system does.)
bool IsWithinFolder(const std::string& folder, const std::string& root);

}  // namespace vek
