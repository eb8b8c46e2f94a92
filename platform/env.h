#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"

// The host layer: everything the core asks of the operating system. Paths given to it
// are the system's own strings (C:\FileLoc, folder\name); the Env maps them to host
// paths. On POSIX: a drive letter X: maps to $VEK_DRIVE_X (default: a folder per drive
// under the user's data directory), "\" and "/" both separate folders, a path beginning
// with "/" is a host path, and a name that does not exist exactly is matched
// case-insensitively in its folder. On Windows the paths are real: a drive is itself
// unless $VEK_DRIVE_X names a folder for it, and the file system ignores case itself.
// Names beginning with "." are hidden on both: absent for existence tests and listings.
namespace vek {

struct FileStatus {
  bool exists = false;   // something is at the path (file or folder, hidden or not)
  bool regular = false;  // it is an ordinary file
  bool folder = false;   // it is a folder (neither is a device, a pipe or a socket)
  bool hidden = false;   // its name begins with "."
  // The path itself is a symbolic link (on Windows: a reparse point). The other fields
  // describe what it leads to; a dangling link exists and is not regular.
  bool link = false;
  // A folder that every user may write in without the sticky bit, where anyone can
  // remove or replace what others put in it (POSIX; never on Windows).
  bool open_to_all = false;
  // Owned by another user, or open in any way (read, write or enter) to the owner's group
  // or to others: not a folder of this user's alone (POSIX; never on Windows, whose
  // access lists are not read here).
  bool shared = false;
  int64_t size = 0;
  int64_t modified_ns = 0;  // last-modified time, nanoseconds since the epoch
  uint64_t device = 0;
  uint64_t inode = 0;

  // The existence test of the system: an ordinary file that is not hidden.
  bool IsOrdinaryFile() const { return exists && regular && !hidden; }
  // The same file (not one renamed into its place) as `other` describes.
  bool IsSameFile(const FileStatus& other) const {
    return exists && other.exists && device == other.device && inode == other.inode;
  }
};

// An open file holds a process-wide file number (the lowest free one from 1) until it
// is destroyed; log lines show these numbers.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual int number() const = 0;
};

class ReadableFile : public OpenFile {
 public:
  // The whole remaining content, as long as the file was when this was called.
  virtual std::string ReadAll() = 0;
  // Reads up to `size` bytes into `buffer`, from where the last read ended; 0 only at
  // the end of the file.
  virtual size_t ReadSome(char* buffer, size_t size) = 0;
};

class AppendableFile : public OpenFile {
 public:
  // Appends all of `data` at the end of the file, whole or not at all: when a write
  // fails or falls short, the file is cut back to the length it had before this append
  // (unless another writer appended after it meanwhile) and the failure is thrown. One
  // write is asked for all of `data`, so readers normally never see part of it.
  void Append(const std::string& data);
  // Makes the written data durable (before a rename publishes the file).
  virtual void Sync() = 0;

  // The two steps Append is made of; every host provides them, callers use Append.
  struct Written {
    size_t bytes = 0;  // how much of the data this write put into the file (at least 1)
    int64_t end = 0;   // the file offset just past those bytes
  };
  // Writes a leading part of `data` at the end of the file, or throws having written
  // nothing.
  virtual Written WriteSome(const char* data, size_t size) = 0;
  // Cuts the file back to `length` bytes if it is still `expected_length` bytes long.
  virtual void CutBack(int64_t length, int64_t expected_length) = 0;
};

class UpdatableFile : public OpenFile {
 public:
  // Byte access with offsets counted from 0; the file length never changes.
  virtual std::string ReadAt(int64_t offset, size_t length) = 0;
  virtual void WriteAt(int64_t offset, const std::string& data) = 0;
};

// An advisory lock on the file that lives at a path; released on destruction.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A file held open under an exclusive advisory lock (released on destruction), with
// byte access and its current status. It holds no file number (number() is 0): a lock
// is held around an operation's work rather than opened for it.
class LockedFile : public UpdatableFile {
 public:
  // The status of the open file itself (its name decides `hidden`).
  virtual FileStatus Status() = 0;
  // Its status as the lock was taken: what Status() would have answered then. Where the
  // locking already learnt it, this asks the system nothing.
  virtual FileStatus StatusWhenLocked() { return Status(); }
};

// A watch on one file (or on every file of a folder) that wakes its owner when the file
// may have changed: written, created, replaced by a rename or removed. Where the host cannot tell (no notification
// facility, a network folder whose other writers send none, or polling asked for), it
// only paces its owner, who then looks for itself after each wait.
class FileWatch {
 public:
  virtual ~FileWatch() = default;
  // Waits until the file changes, `milliseconds` pass or a stop is requested
  // (platform/stop_request.h). Returns true when a change was told; a change made since
  // the last wait returned ends this one at once. A watch that cannot tell returns true
  // when its time has passed: the owner should look.
  virtual bool Wait(int milliseconds) = 0;
  // Whether changes are told at all (false: the owner polls).
  virtual bool notifies() const = 0;
  // For an event loop that waits on many things at once: a descriptor that turns
  // readable (POSIX) or an event that turns signalled (Windows) when a change may have
  // come, after which Wait(0) takes it. -1 when there is none (the owner polls).
  virtual intptr_t EventHandle() const { return -1; }
};

// A watch that only paces: Wait sleeps its time (in slices short enough to notice a
// stop request soon) and returns true.
std::unique_ptr<FileWatch> MakePollingWatch();
// Whether this process was asked to poll instead of waiting for change notifications:
// by SetPollOnly, or by the environment variable VEK_POLL_ONLY set to anything but ""
// or "0". Env::WatchFile then gives polling watches.
bool PollOnly();
void SetPollOnly(bool poll_only);

// The room on the volume that holds a path, in bytes.
struct DiskSpace {
  int64_t available = 0;  // what this user may still write
  int64_t total = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // ----- paths and files -----
  // The host path a system path maps to (the case-insensitive match applied).
  virtual std::string HostPath(const std::string& path) = 0;
  // A path that does not exist (nothing there, or a folder on the way is a file) gives
  // exists == false; any other failure of the system throws. A link at the path is
  // followed and marked as one.
  virtual FileStatus Stat(const std::string& path) = 0;
  // The existence test: an ordinary, not hidden file is at the path.
  bool FileExists(const std::string& path) { return Stat(path).IsOrdinaryFile(); }
  // Length in bytes; fails with file-not-found when nothing is there.
  virtual int64_t FileLength(const std::string& path) = 0;
  // Moves a file; an existing target is replaced in one step.
  virtual void RenameFile(const std::string& from, const std::string& to) = 0;
  virtual void DeleteFile(const std::string& path) = 0;
  // Names of the ordinary, not hidden files matching `pattern` (folder, separator and a
  // name with "*" and "?" wildcards, matched case-insensitively), sorted by name.
  virtual std::vector<std::string> ListFiles(const std::string& pattern) = 0;
  // The name (no folder) of the ordinary file at `path` as its folder spells it, or ""
  // when there is none.
  virtual std::string ListedName(const std::string& path) = 0;
  // Creates the folder and its parents when missing.
  virtual void CreateFolders(const std::string& path) = 0;
  // Makes the data written to the file at `path` durable, as AppendableFile::Sync does,
  // for a writer that has closed it: the system flushes a file, not a descriptor.
  virtual void SyncFile(const std::string& path) = 0;
  // Makes the folder entry of `path` durable: the creation of the file there, the rename
  // that put it there or the removal that took it away survives a power failure once
  // this returns. A file's own sync covers its data, never its name.
  virtual void SyncFolderOf(const std::string& path) = 0;
  // Makes everything written on the machine durable (for data whose files are unknown).
  virtual void SyncEverything() = 0;
  // Names the running boot of the machine: it differs after a restart. A record written
  // without a sync may have outlived the data it depends on only across a restart.
  virtual std::string BootIdentity() = 0;

  virtual std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) = 0;
  // Opens for appending; creates the file when it is missing. Never follows a symbolic
  // link at the last component (a link there fails with kPermissionDenied), so a link
  // planted beside a target cannot redirect an append.
  virtual std::unique_ptr<AppendableFile> OpenForAppending(const std::string& path) = 0;
  // Creates the file, or empties an existing one.
  virtual std::unique_ptr<AppendableFile> OpenEmpty(const std::string& path) = 0;
  // Creates the file only if nothing (not even a dangling link) is at the path; returns
  // null when something is.
  virtual std::unique_ptr<AppendableFile> CreateExclusive(const std::string& path) = 0;
  // As CreateExclusive, with the permission bits of the ordinary file at `model` (and its
  // group where the process may set it), so that a replacement or a copy of a private
  // file is no more readable than it; default permissions when `model` is missing.
  virtual std::unique_ptr<AppendableFile> CreateExclusiveLike(const std::string& path,
                                                              const std::string& model) = 0;
  // As CreateExclusiveLike, and holds the lock (as LockExistingFile's) on the new file
  // from before anyone else can: null when something is at the path, or when another
  // process took the lock of the new file first or removed it (a cleaner of leftovers:
  // the name is then given up to it). For files that others remove when no process holds
  // them.
  virtual std::unique_ptr<LockedFile> CreateExclusiveLocked(const std::string& path, const std::string& model) = 0;
  // Opens an existing file for byte access; never follows a link at the last component.
  virtual std::unique_ptr<UpdatableFile> OpenForUpdate(const std::string& path) = 0;
  // Waits for an exclusive advisory lock on the file that is at `path` when the lock is
  // granted (re-checked, so a file replaced meanwhile is locked afresh). Creates the
  // file when it is missing.
  virtual std::unique_ptr<FileLock> LockFile(const std::string& path) = 0;
  // Opens the ordinary file already at `path` (for reading and writing, or only for
  // reading when writing is not permitted) and waits for the same lock on it, re-checked
  // like LockFile. Creates nothing: null when no ordinary file is there (also when it
  // vanishes while the lock is awaited).
  virtual std::unique_ptr<LockedFile> LockExistingFile(const std::string& path) = 0;
  // Takes the same exclusive lock on the file at `path` without waiting: null when
  // another holder has it. Creates the file when missing, without following a link.
  // Re-checked like LockFile, so the lock is on the file that is at the path when it is
  // granted (a program's claim on a resource, a cleaner's on a leftover).
  virtual std::unique_ptr<FileLock> TryLockFile(const std::string& path) = 0;
  // Watches the file at `path` (present or not; its folder must exist) for changes.
  virtual std::unique_ptr<FileWatch> WatchFile(const std::string& path) = 0;
  // Watches the folder at `path` (which must exist) for changes to any of its files:
  // one made, written, renamed or removed.
  virtual std::unique_ptr<FileWatch> WatchFolder(const std::string& path) = 0;

  // ----- process facts -----
  virtual std::string GetVariable(const std::string& name) = 0;
  // The folder of the running executable, without a trailing separator.
  virtual std::string ProgramFolder() = 0;
  // Can this process create files in `folder` (a system path)? False only when the folder
  // is there and the system refuses (permissions, a read-only file system).
  virtual bool CanCreateFilesIn(const std::string& folder) = 0;
  // The room on the volume of `path` (which must exist).
  virtual DiskSpace FreeSpace(const std::string& path) = 0;
  // The executable's file name without folder and extension.
  virtual std::string ExecutableBaseName() = 0;
  // The user's own temporary folder (a host path), which no other user can write in:
  // on Windows the user's %TEMP% when this process can write in it, on POSIX a private
  // folder (PrivateTemporaryFolder); else "".
  virtual std::string SystemTemporaryFolder() = 0;

  // ----- clock -----
  virtual LocalDateTime Now() = 0;
  // Seconds since midnight, single precision, with a fraction.
  virtual float Timer() = 0;
  // A clock for measuring spans of work: nanoseconds from an arbitrary start, never set
  // back and unmoved by changes of the date or time.
  virtual int64_t SteadyNanoseconds() = 0;
  virtual void SleepMilliseconds(int milliseconds) = 0;

  // ----- processes -----
  // Starts a program from a command line (split into arguments, never through a shell)
  // and returns at once. Fails with kCannotStart when nothing startable is named.
  virtual void StartProcess(const std::string& command_line, int show_state) = 0;

  // ----- desktop -----
  virtual DesktopHooks& Desktop() = 0;
};

// The Env that the core uses: the host's own unless a test or a program installed another.
Env& CurrentEnv();
// Installs `env` (not owned); nullptr restores the host's own.
void SetCurrentEnv(Env* env);
// The host's own Env (POSIX or Windows, whichever the program was built for), one per
// process.
Env& HostEnv();

// Forwards every call to another Env; fakes override what they replace.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}
  // Wrapping another wrapper forwards to it; without this, the implicit copy
  // constructor would win overload resolution and silently copy its target instead.
  explicit EnvWrapper(EnvWrapper& target) : target_(target) {}
  Env& target() { return target_; }

  std::string HostPath(const std::string& p) override { return target_.HostPath(p); }
  FileStatus Stat(const std::string& p) override { return target_.Stat(p); }
  int64_t FileLength(const std::string& p) override { return target_.FileLength(p); }
  void RenameFile(const std::string& f, const std::string& t) override { target_.RenameFile(f, t); }
  void DeleteFile(const std::string& p) override { target_.DeleteFile(p); }
  std::vector<std::string> ListFiles(const std::string& p) override { return target_.ListFiles(p); }
  std::string ListedName(const std::string& p) override { return target_.ListedName(p); }
  void CreateFolders(const std::string& p) override { target_.CreateFolders(p); }
  void SyncFile(const std::string& p) override { target_.SyncFile(p); }
  void SyncFolderOf(const std::string& p) override { target_.SyncFolderOf(p); }
  void SyncEverything() override { target_.SyncEverything(); }
  std::string BootIdentity() override { return target_.BootIdentity(); }
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& p) override {
    return target_.OpenForReading(p);
  }
  std::unique_ptr<AppendableFile> OpenForAppending(const std::string& p) override {
    return target_.OpenForAppending(p);
  }
  std::unique_ptr<AppendableFile> OpenEmpty(const std::string& p) override {
    return target_.OpenEmpty(p);
  }
  std::unique_ptr<AppendableFile> CreateExclusive(const std::string& p) override {
    return target_.CreateExclusive(p);
  }
  std::unique_ptr<AppendableFile> CreateExclusiveLike(const std::string& p, const std::string& m) override {
    return target_.CreateExclusiveLike(p, m);
  }
  std::unique_ptr<LockedFile> CreateExclusiveLocked(const std::string& p, const std::string& m) override {
    return target_.CreateExclusiveLocked(p, m);
  }
  std::unique_ptr<UpdatableFile> OpenForUpdate(const std::string& p) override {
    return target_.OpenForUpdate(p);
  }
  std::unique_ptr<FileLock> LockFile(const std::string& p) override { return target_.LockFile(p); }
  std::unique_ptr<LockedFile> LockExistingFile(const std::string& p) override {
    return target_.LockExistingFile(p);
  }
  std::unique_ptr<FileLock> TryLockFile(const std::string& p) override { return target_.TryLockFile(p); }
  std::unique_ptr<FileWatch> WatchFile(const std::string& p) override { return target_.WatchFile(p); }
  std::unique_ptr<FileWatch> WatchFolder(const std::string& p) override { return target_.WatchFolder(p); }
  std::string GetVariable(const std::string& n) override { return target_.GetVariable(n); }
  std::string ProgramFolder() override { return target_.ProgramFolder(); }
  std::string ExecutableBaseName() override { return target_.ExecutableBaseName(); }
  bool CanCreateFilesIn(const std::string& f) override { return target_.CanCreateFilesIn(f); }
  DiskSpace FreeSpace(const std::string& p) override { return target_.FreeSpace(p); }
  std::string SystemTemporaryFolder() override { return target_.SystemTemporaryFolder(); }
  LocalDateTime Now() override { return target_.Now(); }
  float Timer() override { return target_.Timer(); }
  int64_t SteadyNanoseconds() override { return target_.SteadyNanoseconds(); }
  void SleepMilliseconds(int ms) override { target_.SleepMilliseconds(ms); }
  void StartProcess(const std::string& c, int s) override { target_.StartProcess(c, s); }
  DesktopHooks& Desktop() override { return target_.Desktop(); }

 private:
  Env& target_;
};

// The file that will replace `target` (a system path) by a rename: created exclusively,
// never through a link, with the target's permissions, hidden beside it under the name
// HiddenBeside(target, suffix). The caller holds the target's lock, so a file already at
// that name is a leftover of a writer that stopped: it is removed and the name taken
// afresh; where it cannot be removed, a fresh unique name is used instead.
struct Replacement {
  std::unique_ptr<AppendableFile> file;
  std::string path;
};
// A folder that refuses the new file fails with kPermissionDenied about `target`, its
// detail beginning with kFolderNotWritable.
Replacement CreateReplacement(Env& env, const std::string& target, const std::string& suffix);
inline const std::string kFolderNotWritable = "folder not writable";

// Installs an Env for the lifetime of a scope (tests).
class ScopedEnv {
 public:
  explicit ScopedEnv(Env& env) : previous_(&CurrentEnv()) { SetCurrentEnv(&env); }
  ~ScopedEnv() { SetCurrentEnv(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* previous_;
};

}  // namespace vek

namespace vek {
// Installs desktop hooks (not owned); nullptr restores the host's own: quiet on POSIX,
// the system's message box and beep on Windows.
void SetDesktopHooks(DesktopHooks* hooks);
}  // namespace vek
