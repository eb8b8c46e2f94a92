#include "tests/support/power_loss.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_host.h"

namespace vek::testing {
namespace {

namespace fs = std::filesystem;

std::string Normal(const std::string& path) { return fs::path(path).lexically_normal().generic_string(); }

std::string FolderOf(const std::string& normal) { return fs::path(normal).parent_path().generic_string(); }

struct Found {
  bool exists = false;
  std::pair<uint64_t, uint64_t> key;
  int64_t size = 0;
};

Found Identify(const std::string& host) {
  Found found;
  found.exists = FileIdentity(host, &found.key.first, &found.key.second, &found.size);
  return found;
}

std::string ReadBytes(const std::string& host, int64_t limit) {
  std::ifstream in(fs::path(host), std::ios::binary);
  std::string bytes(static_cast<size_t>(limit), '\0');
  in.read(bytes.data(), limit);
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace

PowerLossModel::PowerLossModel(std::string root) : root_(Normal(root)), stash_(root_ + "/power-loss-stash") {
  fs::create_directories(stash_);
  RecordAll();
}

PowerLossModel::~PowerLossModel() {
  std::error_code ignored;
  fs::remove_all(stash_, ignored);
}

std::map<std::string, PowerLossModel::Key> PowerLossModel::Walk() const {
  std::map<std::string, Key> files;
  for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = Normal(it->path().string());
    if (path == stash_) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const Found found = Identify(path);
    if (found.exists) files[path] = found.key;
  }
  return files;
}

std::string PowerLossModel::StashOf(const Key& key) const {
  return stash_ + "/" + std::to_string(key.first) + "-" + std::to_string(key.second);
}

void PowerLossModel::RecordAll() {
  durable_names_ = Walk();
  synced_length_.clear();
  for (const auto& [name, key] : durable_names_) synced_length_[key] = Identify(name).size;
}

void PowerLossModel::SyncedFile(const std::string& host) {
  const Found found = Identify(Normal(host));
  if (found.exists) synced_length_[found.key] = found.size;
}

void PowerLossModel::SyncedFolderOf(const std::string& host) {
  const std::string folder = FolderOf(Normal(host));
  for (auto it = durable_names_.begin(); it != durable_names_.end();) {
    it = FolderOf(it->first) == folder ? durable_names_.erase(it) : std::next(it);
  }
  for (const auto& [name, key] : Walk()) {
    if (FolderOf(name) == folder) durable_names_[name] = key;
  }
}

void PowerLossModel::SyncedEverything() { RecordAll(); }

void PowerLossModel::BeforeUnlink(const std::string& host) {
  const std::string path = Normal(host);
  const Found found = Identify(path);
  if (!found.exists || !fs::is_regular_file(path)) return;
  if (stashed_.insert(found.key).second) fs::create_hard_link(path, StashOf(found.key));
}

void PowerLossModel::PowerOff(std::mt19937* random) {
  std::map<Key, std::string> alive;
  for (const auto& [name, key] : Walk()) alive.emplace(key, name);
  after_power_off_.clear();
  for (const auto& [name, key] : durable_names_) {
    std::string where;
    if (const auto found = alive.find(key); found != alive.end()) {
      where = found->second;
    } else if (stashed_.count(key) != 0) {
      where = StashOf(key);
    } else {
      continue;
    }
    const int64_t size = Identify(where).size;
    const auto synced = synced_length_.find(key);
    int64_t kept = synced == synced_length_.end() ? 0 : std::min(synced->second, size);
    if (random != nullptr && size > kept) {
      kept += std::uniform_int_distribution<int64_t>(0, size - kept)(*random);
    }
    // The file stays reachable whatever the dying process removes on its way out.
    if (stashed_.insert(key).second) fs::create_hard_link(where, StashOf(key));
    after_power_off_.push_back(Kept{name, key, ReadBytes(where, kept)});
  }
}

void PowerLossModel::Restart() {
  for (const auto& [name, key] : Walk()) fs::remove(name);
  for (const Kept& kept : after_power_off_) {
    fs::create_directories(fs::path(kept.name).parent_path());
    fs::create_hard_link(StashOf(kept.key), kept.name);
    std::ofstream out(fs::path(kept.name), std::ios::binary | std::ios::trunc);
    out << kept.bytes;
  }
  after_power_off_.clear();
  for (const auto& entry : fs::directory_iterator(stash_)) fs::remove(entry.path());
  stashed_.clear();
  RecordAll();
}

}  // namespace vek::testing
