#include "platform/real_path.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/error.h"

namespace vek {

std::string ResolvedFolder(const std::string& host_folder) {
  char resolved[PATH_MAX];
  if (::realpath(host_folder.c_str(), resolved) == nullptr) return "";
  struct stat info;
  if (::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) return "";
  return resolved;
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

namespace {

class PosixHeldFolder : public HeldFolder {
 public:
  // `own_name` is the process's name for the open folder, or "" where the system has none.
  PosixHeldFolder(int fd, std::string own_name) : fd_(fd), own_name_(std::move(own_name)) {}
  ~PosixHeldFolder() override { ::close(fd_); }
  PosixHeldFolder(const PosixHeldFolder&) = delete;
  PosixHeldFolder& operator=(const PosixHeldFolder&) = delete;
  std::string PathTo(const std::string& target, const std::string& target_host) const override {
    if (own_name_.empty()) return target;
    const size_t slash = target_host.find_last_of('/');
    return own_name_ + "/" + (slash == std::string::npos ? target_host : target_host.substr(slash + 1));
  }

 private:
  int fd_;
  std::string own_name_;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

std::unique_ptr<HeldFolder> HoldFolderBeneath(const std::string& root, const std::string& folder) {
  if (!IsWithinFolder(folder, root)) {
    throw VekError(ErrorKind::kPermissionDenied, folder, "it lies outside " + root, folder);
  }
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw ErrorFromErrno(errno, root, "open folder", root);
  size_t start = root == "/" ? 1 : root.size() + 1;
  while (start < folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string name = folder.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    const int next = ::openat(fd, name.c_str(), kFolderFlags);
    const int error = errno;
    ::close(fd);
    if (next < 0 && (error == ELOOP || error == ENOTDIR)) {
      throw VekError(ErrorKind::kPermissionDenied, folder,
                     "open folder: " + folder.substr(0, end) + " is a link or not a folder", folder);
    }
    if (next < 0) throw ErrorFromErrno(error, folder, "open folder " + folder.substr(0, end), folder);
    fd = next;
  }
  // The process's name for its open folder leads to that folder itself, never again
  // through the path. Where the system offers no such name, the path checked is used.
  const std::string own_name = "/proc/self/fd/" + std::to_string(fd);
  struct stat held, named;
  const bool named_itself = ::fstat(fd, &held) == 0 && ::stat(own_name.c_str(), &named) == 0 &&
                            held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  return std::make_unique<PosixHeldFolder>(fd, named_itself ? own_name : "");
}

}  // namespace vek
