#include "platform/private_folder_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vek {
namespace {

// Creates `folder` (mode 0700) and its missing parents; false when one cannot be made.
bool MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string partial = folder.substr(0, slash);
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Is `folder` (made when missing) a folder of this user's alone? Opened without following
// a link, so that the checks and the tightening act on the folder itself.
bool IsOwnPrivateFolder(const std::string& folder) {
  if (!MakeFolders(folder)) return false;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool own = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
  if (own && (info.st_mode & 077) != 0) own = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return own;
}

// The folders a private temporary folder is looked for in, in order.
std::vector<std::string> Candidates(const std::function<std::string(const std::string&)>& variable) {
  std::vector<std::string> candidates;
  // Only absolute folders count; XDG base directories given as relative paths are ignored.
  const auto absolute = [](const std::string& folder) { return !folder.empty() && folder[0] == '/'; };
  std::string cache = variable("XDG_CACHE_HOME");
  if (!absolute(cache)) {
    const std::string home = variable("HOME");
    cache = absolute(home) ? home + "/.cache" : "";
  }
  if (!cache.empty()) candidates.push_back(cache + "/vek");
  // The runtime folder goes at logout, while C:\FileLoc keeps the folder chosen: it only
  // serves a user without a home.
  const std::string runtime = variable("XDG_RUNTIME_DIR");
  if (absolute(runtime)) candidates.push_back(runtime + "/vek");
  return candidates;
}

}  // namespace

std::string PrivateTemporaryFolder(const std::function<std::string(const std::string&)>& variable) {
  for (const std::string& candidate : Candidates(variable)) {
    if (IsOwnPrivateFolder(candidate)) return candidate;
  }
  return "";
}

std::string PrivateTemporaryFolderName(const std::function<std::string(const std::string&)>& variable) {
  for (const std::string& candidate : Candidates(variable)) {
    struct stat info;
    if (::lstat(candidate.c_str(), &info) != 0) return candidate;  // would be made
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) return candidate;
  }
  return "";
}

}  // namespace vek
