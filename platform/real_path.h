#pragma once

#include <string>

// Where a host path really leads, for checks that a file lies inside a folder.
namespace vek {

// The absolute host path of the existing folder `host_folder` with every link resolved,
// or "" when no folder is there.
std::string ResolvedFolder(const std::string& host_folder);

// Is there a symbolic link at `host_path` itself (not followed)?
bool IsSymbolicLink(const std::string& host_path);

}  // namespace vek
