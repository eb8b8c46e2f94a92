#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Descriptors of files this process locked lately, and of their lock files, kept open and
// unlocked after their lock ended, so that the next lock of the same file needs neither
// an open nor a close (a path lookup each). Only platform/ (POSIX) includes this.
namespace vek {

class KeptDescriptors {
 public:
  static constexpr size_t kCapacity = 4;

  struct Kept {
    std::string host;  // the host path it was opened by, exactly as given
    int fd = -1;
    struct stat opened {};  // identity, owner and permissions when it was opened
    bool hidden = false;
    int lock_fd = -1;       // its lock file's; -1 when none is kept
    dev_t lock_device = 0;  // the lock file's identity when it was opened
    ino_t lock_inode = 0;
    std::string lock_path;
  };

  // The one keeping of the process. A child forked from it starts with none of the
  // parent's (they would share their locks with the parent's).
  static KeptDescriptors& Instance();

  // Takes the kept descriptor of `host` out of the keeping; fd -1 when none.
  Kept Take(const std::string& host);
  // Keeps `kept` (unlocked), closing the least recently kept one beyond the capacity.
  void Keep(Kept kept);
  // Closes the kept descriptor of `host`, if any.
  void Forget(const std::string& host);
  // Moves on in every forked child: a descriptor taken before is not to be kept there,
  // nor a lock taken before released.
  uint64_t generation() const { return generation_; }
  // Moves on whenever this process renames or removes a file (each calls Forget), so
  // that a lock can tell cheaply whether the file it stands for may be gone.
  uint64_t name_changes() const { return name_changes_.load(std::memory_order_relaxed); }

 private:
  KeptDescriptors();
  void DropAllInChild();
  static void Close(const Kept& kept);

  std::mutex mutex_;
  std::vector<Kept> kept_;  // the most recently kept last
  uint64_t generation_ = 0;
  std::atomic<uint64_t> name_changes_{0};
};

}  // namespace vek
