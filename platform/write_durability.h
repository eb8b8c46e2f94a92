#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

// When a write reaches the disk. A write is left to the system's cache by default: a
// killed process loses nothing of it, a power failure may. A hand-over (an entry taken
// from one queue and written to another file) notes the files it wrote in a
// PendingSyncs and syncs them once per batch, before the giver forgets the entries. With
// every write durable (a command line option for scripts), each noted write is synced
// as it is done.
namespace vek {

// Every noted write synced as it is done, folder entry included; off by default.
void SetEveryWriteDurable(bool on);
bool EveryWriteDurable();

// The files written since a PendingSyncs was made, synced on request. While one lives,
// NoteWrite records into the newest.
class PendingSyncs {
 public:
  PendingSyncs();
  // Starts with files an earlier one noted and handed on with Release, for work whose
  // sync comes in a later turn of an event loop than its writes.
  explicit PendingSyncs(std::vector<std::string> noted_before);
  ~PendingSyncs();
  PendingSyncs(const PendingSyncs&) = delete;
  PendingSyncs& operator=(const PendingSyncs&) = delete;

  // Syncs each file noted, then its folder entry (a receiver may be new), each once.
  void SyncAll(Env& env);
  bool empty() const { return paths_.empty(); }
  // The files noted and not synced yet, which this one then forgets.
  std::vector<std::string> Release();

 private:
  friend void NoteWrite(Env& env, const std::string& path);
  std::vector<std::string> paths_;
  PendingSyncs* outer_;
};

// Called after a write to the file at `path` (a system path): recorded in the newest
// PendingSyncs, synced at once when every write is durable, else left to the cache.
void NoteWrite(Env& env, const std::string& path);

// After a rename that published `path`: syncs its folder, so that the rename survives a
// power failure before the caller reports success. The new file is in place whatever
// the sync meets, so its failure is reported once on standard error rather than thrown:
// the change did happen.
void SyncRenamed(Env& env, const std::string& path);

}  // namespace vek
