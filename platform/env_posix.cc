// The POSIX host: maps system paths to host paths and performs the file, clock,
// environment and process operations with plain system calls.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <memory>
#include <thread>
#include <utility>

#include "platform/env.h"
#include "platform/env_posix_test_helper.h"
#include "platform/error.h"
#include "platform/file_numbers.h"
#include "platform/host_env.h"
#include "platform/kept_descriptors_posix.h"
#include "platform/lock_wait.h"
#include "platform/path_mapping.h"
#include "platform/private_folder_posix.h"
#include "platform/process_start.h"
#include "platform/text.h"

namespace vek {
namespace {

// Reads of this many bytes or more get their buffer prepared. Only tests change it
// (EnvPosixTestHelper), while no read runs.
size_t g_large_read_bytes = kDefaultLargeReadBytes;
// The link that names the running program's own file.
std::string g_own_path_link = "/proc/self/exe";

// Prepares a large buffer of fresh memory before it is filled. Filling fresh memory
// otherwise costs a page fault per 4 KB page, and on a virtual machine those faults cost
// more than reading the file itself (a 7 MB board: about 1,700 faults). The whole 2 MB
// pages inside the buffer are asked for as huge pages, and all its pages are made present
// in one call. Only pages that lie wholly inside the buffer are touched. Memory already
// present (a buffer reused from the heap) is left as it is: there the calls would only
// cost time. Where the system declines, the buffer simply fills page by page. Returns
// whether the memory was fresh.
bool PrepareLargeBuffer(char* data, size_t room) {
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (start + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (start + room) & ~(kPage - 1);
  unsigned char present = 0;
  if (end <= begin || ::mincore(reinterpret_cast<void*>(begin), kPage, &present) != 0 || (present & 1) != 0) {
    return false;
  }
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const uintptr_t huge_begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t huge_end = (start + room) & ~(kHugePage - 1);
  if (huge_end > huge_begin) ::madvise(reinterpret_cast<void*>(huge_begin), huge_end - huge_begin, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
  return true;
}

std::string_view BaseName(std::string_view host_path) {
  const size_t slash = host_path.find_last_of('/');
  return slash == std::string_view::npos ? host_path : host_path.substr(slash + 1);
}

std::string FolderOf(const std::string& host_path) {
  const size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

bool Exists(const std::string& host_path) {
  struct stat info;
  return ::stat(host_path.c_str(), &info) == 0;
}

// The entry of `folder` whose name equals `name` ignoring case (not hidden), or "".
std::string FindNoCase(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return "";
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (IsHiddenName(candidate) || candidate == "." || candidate == "..") continue;
    if (EqualNoCase(candidate, name)) {
      found = candidate;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Applies the case-insensitive match to every component that does not exist exactly.
std::string ResolveCase(const std::string& host_path) {
  if (host_path.empty() || Exists(host_path)) return host_path;
  std::string current = host_path[0] == '/' ? "" : ".";
  const bool relative = host_path[0] != '/';
  size_t position = 0;
  while (position <= host_path.size()) {
    size_t next = host_path.find('/', position);
    if (next == std::string::npos) next = host_path.size();
    const std::string component = host_path.substr(position, next - position);
    position = next + 1;
    if (component.empty()) continue;
    std::string candidate = current + "/" + component;
    if (!Exists(candidate) && component != "." && component != "..") {
      const std::string match = FindNoCase(current.empty() ? "/" : current, component);
      if (match.empty()) {
        // Nothing matches: the rest stays as given.
        if (next < host_path.size()) candidate += host_path.substr(next);
        current = candidate;
        break;
      }
      candidate = current + "/" + match;
    }
    current = candidate;
  }
  if (relative && current.rfind("./", 0) == 0) current.erase(0, 2);
  return current;
}

// Nothing in this system changes its user (no set*uid call), so the effective user
// read once at the first status stays right, and a status costs no extra system call.
uid_t EffectiveUser() {
  static const uid_t user = ::geteuid();
  return user;
}

FileStatus StatusOf(const struct stat& info, bool hidden) {
  FileStatus status;
  status.exists = true;
  status.regular = S_ISREG(info.st_mode);
  status.folder = S_ISDIR(info.st_mode);
  status.hidden = hidden;
  status.size = info.st_size;
  status.modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  status.device = info.st_dev;
  status.inode = info.st_ino;
  status.open_to_all = S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0;
  status.shared = info.st_uid != EffectiveUser() || (info.st_mode & 077) != 0;
  return status;
}

// The refusal of a symbolic link at the last component: a link planted in a shared folder
// must neither redirect a write nor publish the file it points at.
VekError LinkRefused(const std::string& path, const std::string& action, const std::string& host) {
  return VekError(ErrorKind::kPermissionDenied, path, action + ": it is a link, which is not followed", host);
}

// Opens as ::open does, retried when a signal interrupts it, and never on descriptor 0,
// 1 or 2: a program started with a standard stream closed would otherwise write its
// stray output (a message, a child's) into the file. Such a descriptor is moved up and
// its number kept taken by /dev/null.
int RobustOpen(const char* path, int flags, mode_t mode = 0) {
  int fd;
  while ((fd = ::open(path, flags, mode)) < 0 && errno == EINTR) {
  }
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, (flags & O_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, STDERR_FILENO + 1);
  const int error = errno;
  ::close(fd);
  if (moved < 0) {
    errno = error;
    return -1;
  }
  // Takes the lowest free number, the one just closed; kept open for the process's life.
  while (::open("/dev/null", O_RDWR) < 0 && errno == EINTR) {
  }
  return moved;
}

// Syncs and closes `fd`: the whole file (a folder's entries) or its data.
void SyncDescriptor(int fd, const std::string& path, const std::string& host, bool whole) {
  int result;
  while ((result = whole ? ::fsync(fd) : ::fdatasync(fd)) != 0 && errno == EINTR) {
  }
  const int error = errno;
  ::close(fd);
  if (result != 0) throw ErrorFromErrno(error, path, "sync", host);
}

// The lock that stands for a file lives on a hidden file beside it (".name.lock"), the
// same file and the same byte far past any content on every host, so that programs of
// both hosts sharing a folder exclude each other (Windows takes it with LockFileEx; an
// open-file-description lock here, which network file systems pass on to the server).
// It is a write lock, so it needs the lock file open for writing: a process that may
// only read the file it stands for cannot stall the writers. The lock file stays from one
// lock to the next, so that a lock creates and removes nothing. Only a lock taken on the
// lock file at the name counts: one that was removed or replaced meanwhile (by hand, or
// by an older build, whose holder removed it after each lock) is let go, and the one at
// the name is taken instead. A lock file goes with its file: the holder of a lock whose
// file is gone removes it before it lets go, and so does a removal of the file when no
// process holds the lock, so that files made and removed under fresh names (swap copies)
// leave no lock files behind.
constexpr off_t kLockByte = off_t{1} << 62;

std::string LockFileBeside(const std::string& host) {
  const std::string_view name = BaseName(host);
  return host.substr(0, host.size() - name.size()) + "." + std::string(name) + ".lock";
}

// A lock file made here may be opened by whoever may write the file it stands for.
mode_t LockFileMode(mode_t target_mode) { return (target_mode & 0666) | S_IRUSR | S_IWUSR; }

// A lock file open for locking: its path and its identity as opened.
struct LockFileDescriptor {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
};

// Takes the identity of the lock file open at `lock_file->fd`; false when it cannot.
bool TakeIdentity(LockFileDescriptor* lock_file) {
  struct stat info;
  if (::fstat(lock_file->fd, &info) != 0) return false;
  lock_file->device = info.st_dev;
  lock_file->inode = info.st_ino;
  return true;
}

// Whether the lock file open as `lock_file` is still the one at its path.
bool IsAtName(const LockFileDescriptor& lock_file) {
  struct stat live;
  return ::lstat(lock_file.path.c_str(), &live) == 0 && live.st_dev == lock_file.device &&
         live.st_ino == lock_file.inode;
}

// Whether nothing is at `host` any more.
bool GoneFromItsName(const std::string& host) {
  struct stat live;
  return ::lstat(host.c_str(), &live) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Sets the lock byte of the lock file open at `fd` to `type` (F_WRLCK or F_UNLCK) without
// waiting; false when another holds it.
bool SetLockByte(int fd, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = kLockByte;
  range.l_len = 1;
  int result = 0;
  while ((result = ::fcntl(fd, F_OFD_SETLK, &range)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

// The lock of one file while it is held: released, its lock file left in place, on
// destruction. A lock ends by an explicit unlock, so that a descriptor of the lock file
// that a forked child still holds cannot keep it.
class HeldLock {
 public:
  HeldLock() = default;
  explicit HeldLock(LockFileDescriptor lock_file)
      : lock_file_(std::move(lock_file)), generation_(KeptDescriptors::Instance().generation()) {}
  HeldLock(HeldLock&& other) noexcept { *this = std::move(other); }
  HeldLock& operator=(HeldLock&& other) noexcept {
    if (this != &other) {
      Release(false);
      lock_file_ = std::exchange(other.lock_file_, LockFileDescriptor());
      generation_ = other.generation_;
    }
    return *this;
  }
  ~HeldLock() { Release(false); }

  bool held() const { return lock_file_.fd >= 0; }

  // Ends the lock and hands back its lock file, still open, for the next lock of the
  // same file. With `file_gone` (nothing at the file's name any more) the lock file is
  // removed while still locked, and none is handed back. A child forked from the holder
  // shares the lock without owning it: it only closes its descriptor.
  LockFileDescriptor Unlock(bool file_gone) {
    LockFileDescriptor lock_file = std::exchange(lock_file_, LockFileDescriptor());
    if (lock_file.fd < 0) return lock_file;
    if (generation_ != KeptDescriptors::Instance().generation()) {
      ::close(lock_file.fd);
      return LockFileDescriptor();
    }
    if (file_gone && IsAtName(lock_file)) ::unlink(lock_file.path.c_str());
    SetLockByte(lock_file.fd, F_UNLCK);
    if (!file_gone) return lock_file;
    ::close(lock_file.fd);
    return LockFileDescriptor();
  }

  // Ends the lock as Unlock does and closes the lock file.
  void Release(bool file_gone) {
    const LockFileDescriptor lock_file = Unlock(file_gone);
    if (lock_file.fd >= 0) ::close(lock_file.fd);
  }

 private:
  LockFileDescriptor lock_file_;
  uint64_t generation_ = 0;  // the process's when the lock was taken: a forked child's differs
};

// Removes the lock file of the file that was at `host` unless a process holds its lock,
// so that a lock file lives no longer than its file; a held one is left to its holder,
// which removes it when it lets go.
void RemoveLockFileOfGone(const std::string& host) {
  LockFileDescriptor lock_file;
  lock_file.path = LockFileBeside(host);
  lock_file.fd = RobustOpen(lock_file.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (lock_file.fd < 0) return;
  if (!TakeIdentity(&lock_file) || !SetLockByte(lock_file.fd, F_WRLCK)) {
    ::close(lock_file.fd);
    return;
  }
  HeldLock(std::move(lock_file)).Release(GoneFromItsName(host));
}

// Opens the lock file of `host` for writing, creating it (with `mode`) when missing and
// never through a link.
LockFileDescriptor OpenLockFile(const std::string& path, const std::string& host, mode_t mode) {
  LockFileDescriptor lock_file;
  lock_file.path = LockFileBeside(host);
  const std::string& lock_path = lock_file.path;
  for (int attempt = 1;; ++attempt) {
    int fd = RobustOpen(lock_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
      fd = RobustOpen(lock_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST && attempt < 100) continue;
    }
    if (fd < 0 && errno == ELOOP) {
      throw VekError(ErrorKind::kPermissionDenied, path, "a link is at its lock file " + lock_path, host);
    }
    if (fd < 0 && errno == ENOENT) throw VekError(ErrorKind::kPathNotFound, path, "its folder is missing", host);
    if (fd < 0) throw ErrorFromErrno(errno, path, "open its lock file " + lock_path, host);
    lock_file.fd = fd;
    // Exactly the mode asked for, whatever the umask keeps.
    if ((created && ::fchmod(fd, mode) != 0) || !TakeIdentity(&lock_file)) {
      const int error = errno;
      ::close(fd);
      throw ErrorFromErrno(error, path, "set up its lock file " + lock_path, host);
    }
    return lock_file;
  }
}

// Tries the lock of the file at `host` once: not held when another process holds it.
// `kept`, when open, is the lock file kept from an earlier lock of the file: it is tried
// first, is taken over by the lock when had, and is closed once it proves to be no longer
// the lock file at the name; a refused try leaves it open for the next.
HeldLock TryHeldLock(const std::string& path, const std::string& host, mode_t mode,
                     LockFileDescriptor* kept = nullptr) {
  // A lock file that its holder removes between our opening and our lock is opened
  // afresh; under heavy turnover this counts as held by another.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const bool reused = kept != nullptr && kept->fd >= 0;
    LockFileDescriptor lock_file = reused ? std::exchange(*kept, LockFileDescriptor()) : OpenLockFile(path, host, mode);
    if (!SetLockByte(lock_file.fd, F_WRLCK)) {
      const int error = errno;
      if (reused && (error == EAGAIN || error == EACCES)) {
        *kept = std::move(lock_file);
        return HeldLock();
      }
      ::close(lock_file.fd);
      if (error == EAGAIN || error == EACCES) return HeldLock();
      throw ErrorFromErrno(error, path, "lock " + lock_file.path, host);
    }
    if (IsAtName(lock_file)) return HeldLock(std::move(lock_file));
    SetLockByte(lock_file.fd, F_UNLCK);
    ::close(lock_file.fd);
  }
  return HeldLock();
}

// Waits, within the process's bound, for the lock of the file at `host` (trying `kept`
// first, as TryHeldLock does).
HeldLock WaitHeldLock(const std::string& path, const std::string& host, mode_t mode,
                      LockFileDescriptor* kept = nullptr) {
  HeldLock lock;
  WaitForLock(
      [&] {
        lock = TryHeldLock(path, host, mode, kept);
        return lock.held();
      },
      path, host);
  return lock;
}

// The permission bits of the file at `fd` (for its lock file).
mode_t ModeOf(int fd, const std::string& path, const std::string& host) {
  struct stat info;
  if (::fstat(fd, &info) != 0) throw ErrorFromErrno(errno, path, "status", host);
  return info.st_mode;
}

// Whether `fd` is the file now at `host` itself, not a file that was replaced or a link;
// `held` receives its status.
bool IsLiveFile(int fd, const std::string& host, struct stat* held) {
  struct stat live;
  return ::fstat(fd, held) == 0 && ::lstat(host.c_str(), &live) == 0 && held->st_dev == live.st_dev &&
         held->st_ino == live.st_ino;
}

class PosixOpenFile {
 public:
  PosixOpenFile(int fd, std::string path, std::string host)
      : fd_(fd), path_(std::move(path)), host_(std::move(host)), number_(AcquireFileNumber()) {}
  ~PosixOpenFile() {
    ::close(fd_);
    ReleaseFileNumber(number_);
  }
  PosixOpenFile(const PosixOpenFile&) = delete;
  PosixOpenFile& operator=(const PosixOpenFile&) = delete;

  int fd_;
  std::string path_;
  std::string host_;
  int number_;
};

class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(int fd, std::string path, std::string host) : file_(fd, std::move(path), std::move(host)) {}
  int number() const override { return file_.number_; }
  std::string ReadAll() override {
    // Straight into the result (through a piece for a large read into fresh memory), as
    // much as the file's length says is left; read in chunks to the end when the length
    // is unknown.
    struct stat info;
    size_t expected = 0;
    if (::fstat(file_.fd_, &info) == 0 && info.st_size > position_) {
      expected = static_cast<size_t>(info.st_size - position_);
    }
    std::string content;
    content.reserve(expected);
    if (expected >= g_large_read_bytes && PrepareLargeBuffer(content.data(), content.capacity())) {
      return ReadFresh(std::move(content), expected);
    }
    content.resize(expected);
    size_t done = 0;
    for (;;) {
      if (done == content.size()) {
        if (expected > 0) break;
        content.resize(done + 65536);
      }
      const ssize_t got = ::read(file_.fd_, &content[done], content.size() - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw ErrorFromErrno(errno, file_.path_, "read", file_.host_);
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    content.resize(done);
    position_ += static_cast<int64_t>(done);
    return content;
  }
  size_t ReadSome(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t got = ::read(file_.fd_, buffer, size);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw ErrorFromErrno(errno, file_.path_, "read", file_.host_);
      position_ += got;
      return static_cast<size_t>(got);
    }
  }

 private:
  // A large read into fresh memory goes through a small buffer that stays in the
  // processor's cache and is appended to the result: sizing the result first would write
  // megabytes of fresh memory with zeros only to overwrite them. (Into memory already
  // used, the one read straight into the result costs less than a read per piece.)
  std::string ReadFresh(std::string content, size_t expected) {
    constexpr size_t kPiece = 64 * 1024;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    while (content.size() < expected) {
      const ssize_t got = ::read(file_.fd_, piece.get(), std::min(kPiece, expected - content.size()));
      if (got < 0) {
        if (errno == EINTR) continue;
        throw ErrorFromErrno(errno, file_.path_, "read", file_.host_);
      }
      if (got == 0) break;
      content.append(piece.get(), static_cast<size_t>(got));
    }
    position_ += static_cast<int64_t>(content.size());
    return content;
  }

  PosixOpenFile file_;
  int64_t position_ = 0;
};

class PosixAppendableFile : public AppendableFile {
 public:
  PosixAppendableFile(int fd, std::string path, std::string host) : file_(fd, std::move(path), std::move(host)) {}
  int number() const override { return file_.number_; }
  Written WriteSome(const char* data, size_t size) override {
    for (;;) {
      const ssize_t put = ::write(file_.fd_, data, size);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) throw ErrorFromErrno(errno, file_.path_, "write", file_.host_);
      if (put == 0) throw ErrorFromErrno(EIO, file_.path_, "write", file_.host_);
      // Opened for appending: the offset is now just past the bytes this write put.
      const off_t end = ::lseek(file_.fd_, 0, SEEK_CUR);
      if (end < 0) throw ErrorFromErrno(errno, file_.path_, "write", file_.host_);
      return Written{static_cast<size_t>(put), static_cast<int64_t>(end)};
    }
  }
  void CutBack(int64_t length, int64_t expected_length) override {
    struct stat info;
    if (::fstat(file_.fd_, &info) != 0) throw ErrorFromErrno(errno, file_.path_, "status", file_.host_);
    if (info.st_size != expected_length) return;  // another writer appended after us
    while (::ftruncate(file_.fd_, length) != 0) {
      if (errno != EINTR) throw ErrorFromErrno(errno, file_.path_, "truncate", file_.host_);
    }
  }
  void Sync() override {
    if (::fdatasync(file_.fd_) != 0) throw ErrorFromErrno(errno, file_.path_, "sync", file_.host_);
  }

 private:
  PosixOpenFile file_;
};

// A descriptor and the paths it was opened by, for error messages.
struct PosixDescriptor {
  int fd_;
  std::string path_;
  std::string host_;
};

template <typename File>
std::string PositionedRead(const File& file, int64_t offset, size_t length) {
  std::string data(length, '\0');
  size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(file.fd_, &data[done], length - done, offset + done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ErrorFromErrno(errno, file.path_, "read", file.host_);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  data.resize(done);
  return data;
}

template <typename File>
void PositionedWrite(const File& file, int64_t offset, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = ::pwrite(file.fd_, data.data() + done, data.size() - done, offset + done);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw ErrorFromErrno(errno, file.path_, "write", file.host_);
    }
    done += static_cast<size_t>(put);
  }
}

class PosixUpdatableFile : public UpdatableFile {
 public:
  PosixUpdatableFile(int fd, std::string path, std::string host) : file_(fd, std::move(path), std::move(host)) {}
  int number() const override { return file_.number_; }
  std::string ReadAt(int64_t offset, size_t length) override { return PositionedRead(file_, offset, length); }
  void WriteAt(int64_t offset, const std::string& data) override { PositionedWrite(file_, offset, data); }

 private:
  PosixOpenFile file_;
};

// A lock is held around the work of an operation, not opened for it, so it takes no
// file number. A file that could only be opened for reading refuses writes with the
// reason it could not be opened for writing. A file locked through LockExistingFile keeps
// its descriptor and its lock file's open after the lock ends, for the next lock of the
// file.
class PosixLockedFile : public LockedFile {
 public:
  PosixLockedFile(int fd, HeldLock lock, std::string path, std::string host, bool hidden, int write_refusal,
                  const FileStatus& when_locked, const struct stat* keep_as = nullptr)
      : file_{fd, std::move(path), std::move(host)},
        lock_(std::move(lock)),
        hidden_(hidden),
        write_refusal_(write_refusal),
        when_locked_(when_locked),
        keep_(keep_as != nullptr),
        generation_(KeptDescriptors::Instance().generation()),
        name_changes_(KeptDescriptors::Instance().name_changes()) {
    if (keep_as != nullptr) opened_ = *keep_as;
  }
  ~PosixLockedFile() override {
    // Looked for only when this process renamed or removed a file meanwhile, and only
    // when the file was unlinked from every name: a Set costs no call for it. (A file
    // that another process removed while this one held its lock leaves at worst its
    // hidden lock file behind.)
    KeptDescriptors& kept = KeptDescriptors::Instance();
    struct stat now;
    const bool unlinked =
        kept.name_changes() != name_changes_ && ::fstat(file_.fd_, &now) == 0 && now.st_nlink == 0;
    LockFileDescriptor lock_file = lock_.Unlock(unlinked && GoneFromItsName(file_.host_));
    if (keep_ && !unlinked && generation_ == kept.generation()) {
      kept.Keep({std::move(file_.host_), file_.fd_, opened_, hidden_, lock_file.fd, lock_file.device, lock_file.inode,
                 std::move(lock_file.path)});
      return;
    }
    if (lock_file.fd >= 0) ::close(lock_file.fd);
    ::close(file_.fd_);
  }
  PosixLockedFile(const PosixLockedFile&) = delete;
  PosixLockedFile& operator=(const PosixLockedFile&) = delete;
  int number() const override { return 0; }
  std::string ReadAt(int64_t offset, size_t length) override { return PositionedRead(file_, offset, length); }
  void WriteAt(int64_t offset, const std::string& data) override {
    if (write_refusal_ != 0) throw ErrorFromErrno(write_refusal_, file_.path_, "open for writing", file_.host_);
    PositionedWrite(file_, offset, data);
  }
  FileStatus Status() override {
    struct stat info;
    if (::fstat(file_.fd_, &info) != 0) throw ErrorFromErrno(errno, file_.path_, "status", file_.host_);
    return StatusOf(info, hidden_);
  }
  FileStatus StatusWhenLocked() override { return when_locked_; }

 private:
  PosixDescriptor file_;
  HeldLock lock_;
  bool hidden_;
  int write_refusal_;
  FileStatus when_locked_;
  bool keep_;
  struct stat opened_ {};
  uint64_t generation_;  // a descriptor inherited by a forked child is closed there, never kept
  uint64_t name_changes_;
};

class PosixFileLock : public FileLock {
 public:
  PosixFileLock(HeldLock lock, std::string host) : lock_(std::move(lock)), host_(std::move(host)) {}
  ~PosixFileLock() override { lock_.Release(GoneFromItsName(host_)); }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;

 private:
  HeldLock lock_;
  std::string host_;
};

// Tells of changes to one file through inotify on its folder: the events that name it
// (created, written, closed after writing, renamed onto or away, removed, its
// attributes), and an overflow of the event queue, which may have lost one. Without a
// name, every event of the folder tells.
class InotifyWatch : public FileWatch {
 public:
  InotifyWatch(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~InotifyWatch() override { ::close(fd_); }
  InotifyWatch(const InotifyWatch&) = delete;
  InotifyWatch& operator=(const InotifyWatch&) = delete;

  bool Wait(int milliseconds) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd watched{fd_, POLLIN, 0};
      // A signal (a stop request) ends the wait as the time does.
      const int ready = ::poll(&watched, 1, static_cast<int>(std::max<int64_t>(left, 0)));
      if (ready <= 0) return false;
      if (ReadEvents()) return true;
      // Only other files of the folder changed.
    }
  }
  bool notifies() const override { return true; }
  intptr_t EventHandle() const override { return fd_; }

 private:
  // Reads every queued event; true when one may concern the file.
  bool ReadEvents() {
    alignas(inotify_event) char buffer[16384];
    bool concerned = false;
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return concerned;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) != 0 || name_.empty() ||
            (event->len > 0 && EqualNoCase(event->name, name_))) {
          concerned = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  int fd_;
  std::string name_;
};

// Folders whose files other machines write without the kernel hearing of it: there
// inotify stays silent about their writes.
bool IsNetworkFolder(const std::string& folder) {
  struct statfs info;
  if (::statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<uint32_t>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs and others)
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
      return true;
    default:
      return false;
  }
}

// Starts the program detached (no shell, no waiting, no zombie left behind).
void StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Fork twice so that the started program is adopted by init and never left a zombie.
  const pid_t child = ::fork();
  if (child < 0) throw ErrorFromErrno(errno, program, "fork");
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw VekError(ErrorKind::kCannotStart, program, "could not fork");
  }
}

class PosixEnvImpl : public Env {
 public:
  // A write past the file-size limit fails (EFBIG) instead of ending the process, so the
  // append is cut back and the failure reported.
  PosixEnvImpl() { ::signal(SIGXFSZ, SIG_IGN); }

  std::string HostPath(const std::string& path) override { return ResolveCase(Lexical(path)); }

  FileStatus Stat(const std::string& path) override {
    const std::string& mapped = Lexical(path);
    std::string resolved;  // the spelling on disk, when the mapped one names nothing
    struct stat info;
    if (::lstat(mapped.c_str(), &info) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) throw ErrorFromErrno(errno, path, "status", mapped);
      resolved = ResolveCase(mapped);
      if (::lstat(resolved.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileStatus();
        throw ErrorFromErrno(errno, path, "status", resolved);
      }
    }
    const std::string& host = resolved.empty() ? mapped : resolved;
    const bool hidden = IsHiddenName(BaseName(host));
    if (!S_ISLNK(info.st_mode)) return StatusOf(info, hidden);
    FileStatus status;
    struct stat target;
    if (::stat(host.c_str(), &target) == 0) {
      status = StatusOf(target, hidden);
    } else if (errno == ENOENT || errno == ENOTDIR) {
      // A dangling link is something at the path, though nothing is behind it.
      status = StatusOf(info, hidden);
      status.regular = false;
    } else {
      throw ErrorFromErrno(errno, path, "status", host);
    }
    status.link = true;
    return status;
  }

  int64_t FileLength(const std::string& path) override {
    const FileStatus status = Stat(path);
    if (!status.exists) throw VekError(ErrorKind::kFileNotFound, path, "", HostPath(path));
    return status.size;
  }

  void RenameFile(const std::string& from, const std::string& to) override {
    MakeDriveFolderOf(to);
    const std::string host_from = HostPath(from);
    const std::string host_to = HostPath(to);
    // A descriptor kept for either name no longer names the file there.
    KeptDescriptors::Instance().Forget(host_from);
    KeptDescriptors::Instance().Forget(host_to);
    if (::rename(host_from.c_str(), host_to.c_str()) != 0) {
      throw ErrorFromErrno(errno, to, "rename from " + from, host_to);
    }
  }

  void DeleteFile(const std::string& path) override {
    const std::string host = HostPath(path);
    KeptDescriptors::Instance().Forget(host);
    if (::unlink(host.c_str()) != 0) throw ErrorFromErrno(errno, path, "delete", host);
    RemoveLockFileOfGone(host);
  }

  std::vector<std::string> ListFiles(const std::string& pattern) override {
    const std::string host_pattern = Lexical(pattern);
    const std::string folder = ResolveCase(FolderOf(host_pattern));
    const std::string name_pattern(BaseName(host_pattern));
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      if (errno == ENOENT || errno == ENOTDIR) return names;
      throw ErrorFromErrno(errno, pattern, "list folder", folder);
    }
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || IsHiddenName(name)) continue;
      if (!MatchesWildcard(name, name_pattern)) continue;
      struct stat info;
      const std::string full = folder + "/" + name;
      if (::stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string ListedName(const std::string& path) override {
    const std::string host = HostPath(path);
    struct stat info;
    if (::stat(host.c_str(), &info) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return "";
      throw ErrorFromErrno(errno, path, "status", host);
    }
    if (!S_ISREG(info.st_mode)) return "";
    const std::string name(BaseName(host));
    return IsHiddenName(name) ? "" : name;
  }

  void CreateFolders(const std::string& path) override {
    MakeDriveFolderOf(path);
    MakeFolders(HostPath(path));
  }

  void SyncFile(const std::string& path) override {
    const std::string host = HostPath(path);
    const int fd = RobustOpen(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw ErrorFromErrno(errno, path, "open for sync", host);
    SyncDescriptor(fd, path, host, false);
  }

  void SyncFolderOf(const std::string& path) override {
    const std::string folder = FolderOf(HostPath(path));
    const int fd = RobustOpen(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw ErrorFromErrno(errno, path, "open its folder for sync", folder);
    SyncDescriptor(fd, path, folder, true);
  }

  void SyncEverything() override { ::sync(); }

  std::string BootIdentity() override {
    // Linux names each boot; elsewhere every boot reads the same, as if never restarted.
    const int fd = RobustOpen("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buffer[64];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
  }

  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override {
    std::string host;
    const int fd = Open(path, O_RDONLY | O_NOFOLLOW, host);
    return std::make_unique<PosixReadableFile>(fd, path, host);
  }
  std::unique_ptr<AppendableFile> OpenForAppending(const std::string& path) override {
    std::string host;
    const int fd = Open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, host);
    return std::make_unique<PosixAppendableFile>(fd, path, host);
  }
  std::unique_ptr<AppendableFile> OpenEmpty(const std::string& path) override {
    std::string host;
    const int fd = Open(path, O_WRONLY | O_TRUNC | O_CREAT | O_NOFOLLOW, host);
    return std::make_unique<PosixAppendableFile>(fd, path, host);
  }
  std::unique_ptr<AppendableFile> CreateExclusive(const std::string& path) override {
    return CreateNew(path, "");
  }
  std::unique_ptr<AppendableFile> CreateExclusiveLike(const std::string& path, const std::string& model) override {
    return CreateNew(path, model);
  }
  std::unique_ptr<LockedFile> CreateExclusiveLocked(const std::string& path, const std::string& model) override {
    MakeDriveFolderOf(path);
    const std::string host = HostPath(path);
    const int fd = CreateNewDescriptor(path, host, model, O_RDWR);
    if (fd < 0) return nullptr;
    // Whoever locks the new file first owns it: a cleaner that got there between the
    // creation and this lock removes it, and this caller draws another name.
    HeldLock lock;
    try {
      lock = TryHeldLock(path, host, LockFileMode(ModeOf(fd, path, host)));
    } catch (...) {
      ::close(fd);
      throw;
    }
    struct stat held;
    if (!lock.held() || !IsLiveFile(fd, host, &held)) {
      ::close(fd);
      lock.Release(GoneFromItsName(host));
      return nullptr;
    }
    const bool hidden = IsHiddenName(BaseName(host));
    return std::make_unique<PosixLockedFile>(fd, std::move(lock), path, host, hidden, 0, StatusOf(held, hidden));
  }
  std::unique_ptr<UpdatableFile> OpenForUpdate(const std::string& path) override {
    std::string host;
    const int fd = Open(path, O_RDWR | O_NOFOLLOW, host);
    return std::make_unique<PosixUpdatableFile>(fd, path, host);
  }

  // The file is made again when its holder removed it while this process waited, so
  // that the holder of a lock always finds the file at the path.
  std::unique_ptr<FileLock> LockFile(const std::string& path) override {
    MakeDriveFolderOf(path);
    const std::string host = HostPath(path);
    HeldLock lock = WaitHeldLock(path, host, LockFileModeFor(path, host));
    LockFileModeFor(path, host);
    return std::make_unique<PosixFileLock>(std::move(lock), host);
  }

  std::unique_ptr<FileLock> TryLockFile(const std::string& path) override {
    MakeDriveFolderOf(path);
    const std::string host = HostPath(path);
    HeldLock lock = TryHeldLock(path, host, LockFileModeFor(path, host));
    if (!lock.held()) return nullptr;
    LockFileModeFor(path, host);
    return std::make_unique<PosixFileLock>(std::move(lock), host);
  }

  std::unique_ptr<LockedFile> LockExistingFile(const std::string& path) override {
    const std::string exact = Lexical(path);
    if (auto locked = LockKept(path, exact)) return locked;
    for (;;) {
      // The exact name first; the case-insensitive match only when it is missing.
      std::string host = exact;
      int write_refusal = 0;
      int fd = OpenExisting(host, write_refusal);
      if (fd < 0 && errno == ENOENT) {
        host = ResolveCase(host);
        fd = OpenExisting(host, write_refusal);
      }
      if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return nullptr;
        if (errno == ELOOP) throw LinkRefused(path, "open for locking", host);
        throw ErrorFromErrno(errno, path, "open for locking", host);
      }
      struct stat held;
      if (::fstat(fd, &held) != 0) {
        const int error = errno;
        ::close(fd);
        throw ErrorFromErrno(error, path, "status", host);
      }
      if (!S_ISREG(held.st_mode)) {
        ::close(fd);
        return nullptr;
      }
      HeldLock lock;
      try {
        lock = WaitHeldLock(path, host, LockFileMode(held.st_mode));
      } catch (...) {
        ::close(fd);
        throw;
      }
      // The file may have been replaced or removed while we waited.
      struct stat live;
      const bool present = ::stat(host.c_str(), &live) == 0;
      if (!present && errno != ENOENT && errno != ENOTDIR) {
        const int error = errno;
        ::close(fd);
        throw ErrorFromErrno(error, path, "status", host);
      }
      if (present && held.st_dev == live.st_dev && held.st_ino == live.st_ino) {
        // The path names the locked file: its status is the file's as locked.
        // Kept afterwards when it was opened by the exact name for writing too.
        const bool hidden = IsHiddenName(BaseName(host));
        const bool keep = write_refusal == 0 && host == exact;
        return std::make_unique<PosixLockedFile>(fd, std::move(lock), path, host, hidden, write_refusal,
                                                 StatusOf(live, hidden), keep ? &held : nullptr);
      }
      ::close(fd);
      if (!present) {
        lock.Release(GoneFromItsName(host));
        return nullptr;
      }
    }
  }

  std::unique_ptr<FileWatch> WatchFile(const std::string& path) override {
    const std::string host = HostPath(path);
    return WatchIn(path, FolderOf(host), std::string(BaseName(host)));
  }

  std::unique_ptr<FileWatch> WatchFolder(const std::string& path) override {
    return WatchIn(path, HostPath(path), "");
  }

  // A watch on the file `name` of `folder` (a host path), or on all its files for "".
  static std::unique_ptr<FileWatch> WatchIn(const std::string& path, const std::string& folder,
                                            const std::string& name) {
    if (PollOnly() || IsNetworkFolder(folder)) return MakePollingWatch();
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Out of watches or instances: polling still serves.
    if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOMEM)) return MakePollingWatch();
    if (fd < 0) throw ErrorFromErrno(errno, path, "watch", folder);
    constexpr uint32_t kEvents =
        IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;
    if (::inotify_add_watch(fd, folder.c_str(), kEvents) < 0) {
      const int error = errno;
      ::close(fd);
      if (error == ENOSPC || error == ENOMEM) return MakePollingWatch();
      throw ErrorFromErrno(error, path, name.empty() ? "watch" : "watch its folder", folder);
    }
    return std::make_unique<InotifyWatch>(fd, name);
  }

  std::string GetVariable(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? "" : value;
  }

  std::string ProgramFolder() override { return FolderOf(ExecutablePath()); }

  bool CanCreateFilesIn(const std::string& folder) override {
    if (::access(HostPath(folder).c_str(), W_OK | X_OK) == 0) return true;
    return errno != EACCES && errno != EROFS && errno != EPERM;
  }

  DiskSpace FreeSpace(const std::string& path) override {
    const std::string host = HostPath(path);
    struct statvfs info;
    if (::statvfs(host.c_str(), &info) != 0) throw ErrorFromErrno(errno, path, "read the free space", host);
    DiskSpace space;
    space.available = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
    space.total = static_cast<int64_t>(info.f_blocks) * static_cast<int64_t>(info.f_frsize);
    return space;
  }

  // The user's private folder, never the shared /tmp: others could plant files there.
  std::string SystemTemporaryFolder() override {
    return PrivateTemporaryFolder([this](const std::string& name) { return GetVariable(name); });
  }

  std::string ExecutableBaseName() override {
    std::string name(BaseName(ExecutablePath()));
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
  }

  LocalDateTime Now() override {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return LocalDateTimeOfEpoch(static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
  }

  float Timer() override { return static_cast<float>(Now().SecondsSinceMidnight()); }

  int64_t SteadyNanoseconds() override {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  }

  void SleepMilliseconds(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  void StartProcess(const std::string& command_line, int show_state) override {
    (void)show_state;  // POSIX desktops have no show state for a started program
    std::vector<std::string> arguments;
    const std::string program = ProgramToStart(*this, command_line, arguments);
    StartDetachedProcess(program, arguments);
  }

  DesktopHooks& Desktop() override { return InstalledDesktopHooks(); }

 private:
  // Valid until this thread's next call.
  const std::string& Lexical(const std::string& path) {
    static thread_local RememberedMapping last;
    const char drive = MappedDrive(path);
    return last.Map(path, drive == 0 ? std::string_view() : DriveFolder(drive));
  }

  // The text stays valid while the environment is not changed: it is the variable's own
  // value, or a default folder that, once found, never changes.
  std::string_view DriveFolder(char letter) {
    char name[] = "VEK_DRIVE_?";
    name[sizeof name - 2] = letter;
    const char* own = std::getenv(name);
    if (own != nullptr && *own != '\0') return own;
    std::lock_guard<std::mutex> lock(mutex_);
    std::string& folder = default_drive_folders_[static_cast<unsigned char>(letter)];
    if (folder.empty()) {
      folder = DriveFolderFromEnvironment(letter, [this](const std::string& n) { return GetVariable(n); });
    }
    return folder;
  }

  // A default drive folder is made by the first write on its drive, so that reading a
  // path of a drive never used leaves nothing behind (it is then missing, as its files
  // are). A folder named by VEK_DRIVE_<letter> must exist already.
  void MakeDriveFolderOf(const std::string& path) {
    char letter = 'C';  // a leading separator without a drive stands for drive C:
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
      letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    } else if (path.empty() || path[0] != '\\') {
      return;
    }
    char name[] = "VEK_DRIVE_?";
    name[sizeof name - 2] = letter;
    const char* own = std::getenv(name);
    if (own != nullptr && *own != '\0') return;
    const std::string folder(DriveFolder(letter));
    std::lock_guard<std::mutex> lock(mutex_);
    bool& made = drive_folder_made_[static_cast<unsigned char>(letter)];
    if (made) return;
    MakeFolders(folder);
    made = true;
  }

  static void MakeFolders(const std::string& host) {
    std::string partial;
    size_t position = 0;
    while (position != std::string::npos) {
      position = host.find('/', position + 1);
      partial = host.substr(0, position);
      if (partial.empty()) continue;
      if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
        throw ErrorFromErrno(errno, host, "create folder " + partial);
      }
    }
  }

  // Opens the file a lock stands for, creating it when missing. Never through a link at
  // the last component: a link planted there would have the lock create a file
  // elsewhere. An existing file is opened as it is; a missing one is created exclusively,
  // and a file that appears meanwhile is opened instead.
  static int OpenForLocking(const std::string& path, const std::string& host) {
    for (int attempt = 1;; ++attempt) {
      int fd = RobustOpen(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) {
        fd = RobustOpen(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST && attempt < 100) continue;
        // The file is created when missing, so a missing entry is its folder.
        if (fd < 0 && errno == ENOENT) throw VekError(ErrorKind::kPathNotFound, path, "its folder is missing", host);
      }
      if (fd < 0 && errno == ELOOP) {
        throw LinkRefused(path, "open for locking", host);
      }
      if (fd < 0) throw ErrorFromErrno(errno, path, "open for locking", host);
      return fd;
    }
  }

  // Makes the file a lock stands for when it is missing, and gives the mode for its lock
  // file.
  static mode_t LockFileModeFor(const std::string& path, const std::string& host) {
    const int fd = OpenForLocking(path, host);
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    const int error = errno;
    ::close(fd);
    if (!known) throw ErrorFromErrno(error, path, "status", host);
    return LockFileMode(info.st_mode);
  }

  // The kept descriptor of `host`, locked, when the path still names the descriptor's
  // file itself (not a link to it) with the owner and permissions it was opened with once
  // the lock is had; else null, the kept descriptor closed (the caller opens the file
  // afresh).
  static std::unique_ptr<LockedFile> LockKept(const std::string& path, const std::string& host) {
    KeptDescriptors::Kept kept = KeptDescriptors::Instance().Take(host);
    if (kept.fd < 0) return nullptr;
    LockFileDescriptor kept_lock_file{kept.lock_fd, kept.lock_device, kept.lock_inode, std::move(kept.lock_path)};
    HeldLock lock;
    try {
      lock = WaitHeldLock(path, host, LockFileMode(kept.opened.st_mode), &kept_lock_file);
    } catch (...) {
      ::close(kept.fd);
      if (kept_lock_file.fd >= 0) ::close(kept_lock_file.fd);
      throw;
    }
    struct stat live;
    if (::lstat(host.c_str(), &live) == 0 && live.st_dev == kept.opened.st_dev &&
        live.st_ino == kept.opened.st_ino && live.st_mode == kept.opened.st_mode &&
        live.st_uid == kept.opened.st_uid && live.st_gid == kept.opened.st_gid) {
      return std::make_unique<PosixLockedFile>(kept.fd, std::move(lock), path, std::move(kept.host), kept.hidden, 0,
                                               StatusOf(live, kept.hidden), &kept.opened);
    }
    ::close(kept.fd);
    lock.Release(GoneFromItsName(host));
    return nullptr;
  }

  // Opens for reading and writing, or only for reading when writing is not permitted
  // (`write_refusal` then holds the reason writing was refused). Opened for writing, the
  // file is read without recording the access time where the system allows it (to the
  // file's owner): a locked file's reads lead up to its writes, and recording them would
  // update the file's metadata twice for each write.
  static int OpenExisting(const std::string& host, int& write_refusal) {
    write_refusal = 0;
    int fd = RobustOpen(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = RobustOpen(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EISDIR)) return fd;
    write_refusal = errno;
    return RobustOpen(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }

  std::unique_ptr<AppendableFile> CreateNew(const std::string& path, const std::string& model) {
    MakeDriveFolderOf(path);
    const std::string host = HostPath(path);
    const int fd = CreateNewDescriptor(path, host, model, O_WRONLY);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixAppendableFile>(fd, path, host);
  }

  // Creates `path` exclusively, never through a link, and returns its descriptor (opened
  // with `access`), or -1 when something is at the path. With the ordinary file at
  // `model` (a system path; "" or missing: none), its permission bits and, where the
  // process may, its group are given to the new file, the mode exactly, so the umask
  // cannot make it more readable than the model either.
  int CreateNewDescriptor(const std::string& path, const std::string& host, const std::string& model, int access) {
    struct stat info;
    const struct stat* like = nullptr;
    mode_t mode = 0666;
    if (!model.empty()) {
      const std::string model_host = HostPath(model);
      if (::stat(model_host.c_str(), &info) == 0) {
        like = &info;
        mode = info.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID | S_ISVTX);
      } else if (errno != ENOENT && errno != ENOTDIR) {
        throw ErrorFromErrno(errno, model, "status", model_host);
      }
    }
    const int fd = RobustOpen(host.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) return -1;
      throw ErrorFromErrno(errno, path, "create", host);
    }
    if (like != nullptr) {
      // Only the group may fail to pass (a group the process is not in); the mode always
      // can, since the process owns the new file.
      if (::fchown(fd, static_cast<uid_t>(-1), like->st_gid) != 0 && errno != EPERM) {
        const int error = errno;
        ::close(fd);
        ::unlink(host.c_str());
        throw ErrorFromErrno(error, path, "set group", host);
      }
      if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(host.c_str());
        throw ErrorFromErrno(error, path, "set permissions", host);
      }
    }
    return fd;
  }

  // Opens with the exact host path first, then with the case-insensitive match; `host`
  // receives the host path opened (or tried).
  int Open(const std::string& path, int flags, std::string& host) {
    if (flags & O_CREAT) MakeDriveFolderOf(path);
    host = Lexical(path);
    // A file that would be created must not shadow one that differs only in case.
    if (flags & O_CREAT) host = ResolveCase(host);
    // Without waiting: opening a FIFO planted at the path would otherwise block until
    // someone opens its other end.
    flags |= O_CLOEXEC | O_NONBLOCK;
    int fd = RobustOpen(host.c_str(), flags, 0666);
    if (fd < 0 && errno == ENOENT) {
      const std::string resolved = ResolveCase(host);
      if (resolved != host) fd = RobustOpen(resolved.c_str(), flags, 0666);
      host = resolved;
      if (fd < 0 && errno == ENOENT) {
        // A missing folder is a path failure, a missing file a file failure.
        if (!(flags & O_CREAT) && Exists(FolderOf(resolved))) {
          throw VekError(ErrorKind::kFileNotFound, path, "open: No such file or directory", host);
        }
        throw VekError(flags & O_CREAT ? ErrorKind::kPathNotFound : ErrorKind::kFileNotFound, path,
                       "open: No such file or directory", host);
      }
    }
    if (fd < 0 && errno == ELOOP && (flags & O_NOFOLLOW)) throw LinkRefused(path, "open", host);
    if (fd < 0) throw ErrorFromErrno(errno, path, "open", host);
    // Reads and writes then wait as usual. (F_SETFL takes only the status flags, such as
    // O_APPEND, from these; the others are ignored.)
    if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const int error = errno;
      ::close(fd);
      throw ErrorFromErrno(error, path, "open", host);
    }
    return fd;
  }

  // The program names its folder and itself from this path, and records it for others to
  // start it by: when it cannot be read, a made-up one would be recorded as if it were true.
  static std::string ExecutablePath() {
    char buffer[4096];
    const ssize_t length = ::readlink(g_own_path_link.c_str(), buffer, sizeof buffer);
    if (length < 0) throw ErrorFromErrno(errno, g_own_path_link, "read the program's own path");
    if (length == 0 || static_cast<size_t>(length) == sizeof buffer) {
      throw VekError(ErrorKind::kIoError, g_own_path_link, "the program's own path is empty or too long");
    }
    return std::string(buffer, static_cast<size_t>(length));
  }

  std::mutex mutex_;
  std::string default_drive_folders_[256];
  bool drive_folder_made_[256] = {};
};

}  // namespace

LocalDateTime LocalDateTimeOfEpoch(int64_t epoch_nanoseconds) {
  int64_t seconds = epoch_nanoseconds / 1000000000;
  int64_t nanoseconds = epoch_nanoseconds % 1000000000;
  if (nanoseconds < 0) {
    nanoseconds += 1000000000;
    --seconds;
  }
  const std::time_t instant = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::localtime_r(&instant, &parts);
  LocalDateTime when;
  when.year = parts.tm_year + 1900;
  when.month = parts.tm_mon + 1;
  when.day = parts.tm_mday;
  when.hour = parts.tm_hour;
  when.minute = parts.tm_min;
  when.second = parts.tm_sec;
  when.nanosecond = nanoseconds;
  return when;
}

bool IsExecutableHostFile(const std::string& host_path) {
  struct stat info;
  return ::stat(host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(host_path.c_str(), X_OK) == 0;
}

Env& HostEnv() {
  static PosixEnvImpl env;
  return env;
}

size_t EnvPosixTestHelper::SetLargeReadBytes(size_t bytes) { return std::exchange(g_large_read_bytes, bytes); }

std::string EnvPosixTestHelper::SetOwnPathLink(std::string link) {
  return std::exchange(g_own_path_link, std::move(link));
}

DesktopHooks& HostDesktopHooks() {
  // A POSIX desktop offers no message box or beep to a program without a toolkit.
  static DesktopHooks quiet;
  return quiet;
}

}  // namespace vek
