#include "data/rewrite.h"

#include <memory>

#include "data/io_log.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "data/swap.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/lines.h"
#include "platform/write_durability.h"

namespace vek::data {
namespace {

// Deletes a file left behind by a failed step; the failure under way is the one to
// report, so a failing deletion is only logged.
void DeleteAfterFailure(Env& env, const std::string& path) {
  try {
    if (env.Stat(path).exists) env.DeleteFile(path);
  } catch (const std::exception& error) {
    LogSideFailure("Cannot remove [" + path + "]", error);
  }
}

// The swap file this rewrite created: deleted at the end unless another process has
// since taken the path (after removing ours as left over). The file is held open, so
// its identity cannot pass to a file created after it.
class OwnedSwap {
 public:
  OwnedSwap(Env& env, std::string path, std::unique_ptr<LockedFile> held)
      : env_(env), path_(std::move(path)), held_(std::move(held)) {
    FileStatus status;
    try {
      status = held_->Status();
    } catch (...) {
      DeleteAfterFailure(env_, path_);
      throw;
    }
    device_ = status.device;
    inode_ = status.inode;
  }
  ~OwnedSwap() {
    if (released_) return;
    try {
      if (StillOurs()) DeleteAfterFailure(env_, path_);
    } catch (const std::exception& error) {
      LogSideFailure("Cannot remove [" + path_ + "]", error);
    }
  }
  void Delete() {
    released_ = true;
    if (StillOurs()) env_.DeleteFile(path_);
  }
  bool StillOurs() {
    const FileStatus status = env_.Stat(path_);
    return status.exists && status.device == device_ && status.inode == inode_;
  }

 private:
  Env& env_;
  std::string path_;
  std::unique_ptr<LockedFile> held_;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  bool released_ = false;
};

}  // namespace

RewriteResult RewriteThroughSwap(const std::string& name, const std::string& path,
                                 const std::function<bool(std::string_view line)>& keep,
                                 const std::string& extra_line) {
  return RewriteWholeDatabank(name, path, [&keep, &extra_line](const std::string& old) {
    std::string fresh;
    fresh.reserve(old.size() + extra_line.size() + 2);
    LineScanner scanner(old);
    std::string_view line;
    while (scanner.Next(line)) {
      if (!keep(line)) continue;
      fresh.append(line.data(), line.size());
      fresh += "\r\n";
    }
    if (!extra_line.empty()) fresh += extra_line + "\r\n";
    return fresh;
  });
}

RewriteResult RewriteWholeDatabank(const std::string& name, const std::string& path,
                                   const std::function<std::string(const std::string& old)>& rebuild) {
  Env& env = CurrentEnv();
  DataState& state = DataModule();
  RewriteResult result;
  std::string swap = AllocateSwap(name);
  if (path.empty()) return result;
  const FileStatus found = env.Stat(path);
  if (found.exists && !found.regular) throw NotADatabank(path);
  if (!found.IsOrdinaryFile()) return result;
  // The search in AllocateSwap and this creation are separate steps: whoever creates
  // the file first has the turn, the others wait again.
  // Held from its creation on, so that no waiter takes it for a leftover while this
  // rewrite runs; no more readable than the databank it will hold a copy of.
  std::unique_ptr<LockedFile> reserved;
  while ((reserved = env.CreateExclusiveLocked(swap, path)) == nullptr) swap = AllocateSwap(name);
  OwnedSwap owned(env, swap, std::move(reserved));
  auto locked = env.LockExistingFile(path);
  if (locked == nullptr) return result;

  // Read under the lock, never taken from a kept copy: another process may have changed
  // a value in place within the same tick of the file's clock, and the rewrite would
  // put the copy's stale bytes back over it. (The rewrite writes the whole file twice
  // anyway; one read more costs little.)
  const std::string old = locked->ReadAt(0, static_cast<size_t>(locked->Status().size));
  std::string fresh = rebuild(old);
  // The replacement keeps the databank's permissions and is never reached through a
  // link planted at its name.
  Replacement replacement;
  try {
    replacement = CreateReplacement(env, path, ".rewrite");
    result.new_file_number = replacement.file->number();
    // The swap file holds the old content while the rewrite runs, unless a timeout
    // elsewhere has taken it as left over meanwhile.
    if (owned.StillOurs()) {
      auto copy = env.OpenForUpdate(swap);
      result.swap_file_number = copy->number();
      copy->WriteAt(0, old);
    }
    replacement.file->Append(fresh);
    replacement.file->Sync();
    replacement.file.reset();
    env.RenameFile(replacement.path, path);
  } catch (const VekError& error) {
    if (!replacement.path.empty()) DeleteAfterFailure(env, replacement.path);
    // Told of the databank, whichever of the files beside it the failing step was on.
    throw ErrorAbout(error, path, env.HostPath(path), "rewrite");
  } catch (...) {
    if (!replacement.path.empty()) DeleteAfterFailure(env, replacement.path);
    throw;
  }
  // The new content is in place: what follows makes the rename durable, keeps caches and
  // cleans up, and its failures are logged, never reported as a failure of the rewrite.
  result.rewritten = true;
  SyncRenamed(env, path);
  FileStatus after;
  try {
    after = env.Stat(path);
  } catch (const std::exception& error) {
    LogSideFailure("Cannot read the status of [" + path + "] after its rewrite", error);
  }
  if (!state.CachingOff && after.IsOrdinaryFile() && after.size == static_cast<int64_t>(fresh.size())) {
    state.snapshots.Store(path, FileVersion::Of(after), std::move(fresh));
  } else {
    state.snapshots.Drop(path);
  }
  locked.reset();
  try {
    owned.Delete();
  } catch (const std::exception& error) {
    LogSideFailure("Cannot remove the swap file [" + swap + "]", error);
  }
  return result;
}

}  // namespace vek::data
