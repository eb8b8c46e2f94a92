#include "platform/kept_descriptors_posix.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>

namespace vek {

KeptDescriptors& KeptDescriptors::Instance() {
  static KeptDescriptors* const instance = new KeptDescriptors();  // outlives every static user
  return *instance;
}

KeptDescriptors::KeptDescriptors() {
  // The mutex is held across fork, so the child's copy is in a known state.
  ::pthread_atfork([] { Instance().mutex_.lock(); }, [] { Instance().mutex_.unlock(); },
                   [] { Instance().DropAllInChild(); });
}

void KeptDescriptors::Close(const Kept& kept) {
  ::close(kept.fd);
  if (kept.lock_fd >= 0) ::close(kept.lock_fd);
}

void KeptDescriptors::DropAllInChild() {
  for (const Kept& kept : kept_) Close(kept);
  kept_.clear();
  ++generation_;
  mutex_.unlock();
}

KeptDescriptors::Kept KeptDescriptors::Take(const std::string& host) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find_if(kept_.begin(), kept_.end(), [&host](const Kept& kept) { return kept.host == host; });
  if (found == kept_.end()) return Kept();
  Kept taken = std::move(*found);
  kept_.erase(found);
  return taken;
}

void KeptDescriptors::Keep(Kept kept) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (kept_.size() >= kCapacity) {
    Close(kept_.front());
    kept_.erase(kept_.begin());
  }
  kept_.push_back(std::move(kept));
}

void KeptDescriptors::Forget(const std::string& host) {
  name_changes_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find_if(kept_.begin(), kept_.end(), [&host](const Kept& kept) { return kept.host == host; });
  if (found == kept_.end()) return;
  Close(*found);
  kept_.erase(found);
}

}  // namespace vek
