#include "platform/write_durability.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"

namespace vek {
namespace {

bool g_every_write_durable = false;
PendingSyncs* g_newest = nullptr;

}  // namespace

void SetEveryWriteDurable(bool on) { g_every_write_durable = on; }
bool EveryWriteDurable() { return g_every_write_durable; }

PendingSyncs::PendingSyncs() : outer_(g_newest) { g_newest = this; }

PendingSyncs::PendingSyncs(std::vector<std::string> noted_before) : PendingSyncs() {
  paths_ = std::move(noted_before);
}

PendingSyncs::~PendingSyncs() { g_newest = outer_; }

void PendingSyncs::SyncAll(Env& env) {
  for (const std::string& path : paths_) env.SyncFile(path);
  for (const std::string& path : paths_) env.SyncFolderOf(path);
  paths_.clear();
}

std::vector<std::string> PendingSyncs::Release() { return std::exchange(paths_, {}); }

void NoteWrite(Env& env, const std::string& path) {
  if (g_newest != nullptr) {
    std::vector<std::string>& paths = g_newest->paths_;
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    return;
  }
  if (!g_every_write_durable) return;
  env.SyncFile(path);
  env.SyncFolderOf(path);
}

void SyncRenamed(Env& env, const std::string& path) {
  try {
    env.SyncFolderOf(path);
  } catch (const VekError& error) {
    ReportOnce("folder sync", std::string("cannot make a rename durable: ") + error.what());
  }
}

}  // namespace vek
