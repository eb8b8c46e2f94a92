#include "platform/real_path.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace vek {

std::string ResolvedFolder(const std::string& host_folder) {
  char resolved[PATH_MAX];
  if (::realpath(host_folder.c_str(), resolved) == nullptr) return "";
  struct stat info;
  if (::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) return "";
  return resolved;
}

bool IsSymbolicLink(const std::string& host_path) {
  struct stat info;
  return ::lstat(host_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string HostFolderOf(const std::string& host_path) {
  const size_t separator = host_path.find_last_of('/');
  return separator == std::string::npos ? "." : host_path.substr(0, separator + 1);
}

bool IsWithinFolder(const std::string& folder, const std::string& root) {
  if (root == "/") return true;
  return folder == root || (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
                            folder[root.size()] == '/');
}

}  // namespace vek
