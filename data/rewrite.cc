#include "data/rewrite.h"

#include <memory>

#include "data/module_state.h"
#include "data/swap.h"
#include "platform/env.h"
#include "platform/lines.h"
#include "platform/path_mapping.h"

namespace vek::data {
namespace {

// Deletes a file left behind by a failed step, keeping the failure that is under way.
void DeleteQuietly(Env& env, const std::string& path) {
  try {
    if (env.Stat(path).exists) env.DeleteFile(path);
  } catch (...) {
  }
}

// The swap file this rewrite created: deleted at the end unless another process has
// since taken the path (after removing ours as left over). The file is held open, so
// its identity cannot pass to a file created after it.
class OwnedSwap {
 public:
  OwnedSwap(Env& env, std::string path, std::unique_ptr<LockedFile> held)
      : env_(env), path_(std::move(path)), held_(std::move(held)) {
    const FileStatus status = held_->Status();
    device_ = status.device;
    inode_ = status.inode;
  }
  ~OwnedSwap() {
    if (!released_ && StillOurs()) DeleteQuietly(env_, path_);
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
                                 const std::string& extraLine) {
  return RewriteWholeDatabank(name, path, [&keep, &extraLine](const std::string& old) {
    std::string fresh;
    fresh.reserve(old.size() + extraLine.size() + 2);
    LineScanner scanner(old);
    std::string_view line;
    while (scanner.Next(line)) {
      if (!keep(line)) continue;
      fresh.append(line.data(), line.size());
      fresh += "\r\n";
    }
    if (!extraLine.empty()) fresh += extraLine + "\r\n";
    return fresh;
  });
}

RewriteResult RewriteWholeDatabank(const std::string& name, const std::string& path,
                                   const std::function<std::string(const std::string& old)>& rebuild) {
  Env& env = CurrentEnv();
  DataState& state = DataModule();
  RewriteResult result;
  std::string swap = AllocateSwap(name);
  if (path.empty() || !env.FileExists(path)) return result;
  // The search in AllocateSwap and this creation are separate steps: whoever creates
  // the file first has the turn, the others wait again.
  std::unique_ptr<LockedFile> reserved;
  for (;;) {
    if (env.CreateExclusive(swap) != nullptr) {
      reserved = env.LockExistingFile(swap);
      if (reserved != nullptr) break;
    }
    swap = AllocateSwap(name);
  }
  OwnedSwap owned(env, swap, std::move(reserved));
  auto locked = env.LockExistingFile(path);
  if (locked == nullptr) return result;

  const FileStatus held = locked->Status();
  const VersionContent current(state.Snapshots, !state.CachingOff, path, held,
                               [&] { return locked->ReadAt(0, static_cast<size_t>(held.size)); });
  const std::string& old = current.content();
  std::string fresh = rebuild(old);
  const std::string temporary = HiddenBeside(path, ".rewrite");
  try {
    auto target = env.OpenEmpty(temporary);
    result.newFileNumber = target->number();
    // The swap file holds the old content while the rewrite runs, unless a timeout
    // elsewhere has taken it as left over meanwhile.
    if (owned.StillOurs()) {
      auto copy = env.OpenForUpdate(swap);
      result.swapFileNumber = copy->number();
      copy->WriteAt(0, old);
    }
    target->Append(fresh);
    target->Sync();
    target.reset();
    env.RenameFile(temporary, path);
  } catch (...) {
    DeleteQuietly(env, temporary);
    throw;
  }
  const FileStatus after = env.Stat(path);
  if (!state.CachingOff && after.IsOrdinaryFile() && after.size == static_cast<int64_t>(fresh.size())) {
    state.Snapshots.Store(path, FileVersion::Of(after), std::move(fresh));
  } else {
    state.Snapshots.Drop(path);
  }
  locked.reset();
  owned.Delete();
  result.rewritten = true;
  return result;
}

}  // namespace vek::data
