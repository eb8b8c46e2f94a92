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

}  // namespace vek
