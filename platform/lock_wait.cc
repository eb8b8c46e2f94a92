#include "platform/lock_wait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/error.h"
#include "platform/stop_request.h"

namespace vek {
namespace {

std::atomic<int64_t> g_lock_wait_milliseconds{kDefaultLockWaitMilliseconds};

}  // namespace

int64_t LockWaitMilliseconds() { return g_lock_wait_milliseconds; }

ScopedLockWait::ScopedLockWait(int64_t milliseconds) : previous_(g_lock_wait_milliseconds.exchange(milliseconds)) {}

ScopedLockWait::~ScopedLockWait() { g_lock_wait_milliseconds = previous_; }

void WaitForLock(const std::function<bool()>& try_lock, const std::string& path, const std::string& host_path) {
  // A free lock, the common case, needs no clock.
  if (try_lock()) return;
  using Clock = std::chrono::steady_clock;
  const int64_t limit = LockWaitMilliseconds();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit);
  std::chrono::milliseconds pause(1);
  do {
    if (StopRequested()) {
      throw VekError(ErrorKind::kFileInUse, path, "the wait for its lock was ended by a stop request", host_path);
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      throw VekError(ErrorKind::kFileInUse, path,
                     "another process has held its lock for over " + std::to_string(limit) + " ms", host_path);
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  } while (!try_lock());
}

}  // namespace vek
