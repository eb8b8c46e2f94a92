#pragma once

// What the disk keeps when the power fails, for the files under one host folder (the
// drives of a test host). Modelled on LevelDB's fault injection test: a file's bytes
// count as kept up to its length at its last sync, and a folder's entries as they were
// at its last sync; names created, renamed or deleted since are undone, and a file
// replaced or deleted meanwhile comes back (a hard link keeps it until then). Bytes
// written in place within the kept length are kept, as a disk may have written them.
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vek::testing {

class PowerLossModel {
 public:
  // Everything under `root` (a host folder) counts as on the disk now.
  explicit PowerLossModel(std::string root);
  ~PowerLossModel();
  PowerLossModel(const PowerLossModel&) = delete;
  PowerLossModel& operator=(const PowerLossModel&) = delete;

  // A sync of the file at `host` (its data up to its length now).
  void SyncedFile(const std::string& host);
  // A sync of the folder that holds `host`: its entries as they are now.
  void SyncedFolderOf(const std::string& host);
  void SyncedEverything();
  // Before the file at `host` is replaced by a rename or deleted.
  void BeforeUnlink(const std::string& host);

  // Takes what the disk would hold if the power failed now: every file cut to its kept
  // length, or with `random` set, to that length and a random part of what follows.
  void PowerOff(std::mt19937* random);
  // Puts that onto the files (the process that wrote them is gone by now), keeping the
  // files' identities where they survive; then all of it counts as on the disk.
  void Restart();

 private:
  using Key = std::pair<uint64_t, uint64_t>;  // device and inode
  struct Kept {
    std::string name;
    Key key;
    std::string bytes;
  };
  // Every regular file under the drives, by normalized host path.
  std::map<std::string, Key> Walk() const;
  std::string StashOf(const Key& key) const;
  void RecordAll();

  std::string root_;
  std::string stash_;
  std::map<std::string, Key> durable_names_;
  std::map<Key, int64_t> synced_length_;
  std::set<Key> stashed_;
  std::vector<Kept> after_power_off_;
};

}  // namespace vek::testing
