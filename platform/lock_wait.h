#pragma once

#include <cstdint>
#include <functional>
#include <string>

// How long this process waits for a lock that another process holds. Every wait is
// bounded and ends early on a stop request (platform/stop_request.h), so that no holder,
// however slow or hostile, can keep a program from serving others or from ending.
namespace vek {

// The bound every lock wait of the process has, unless a scope sets another.
inline constexpr int64_t kDefaultLockWaitMilliseconds = 120000;

// The bound now in force, in milliseconds (0: only one try, no wait).
int64_t LockWaitMilliseconds();

// Sets the bound for the lifetime of a scope (a program that must stay responsive sets a
// short one; tests set their own).
class ScopedLockWait {
 public:
  explicit ScopedLockWait(int64_t milliseconds);
  ~ScopedLockWait();
  ScopedLockWait(const ScopedLockWait&) = delete;
  ScopedLockWait& operator=(const ScopedLockWait&) = delete;

 private:
  int64_t previous_;
};

// Calls `try_lock` until it answers true, sleeping a little longer after each refusal
// (up to 20 ms). Throws VekError with kind kFileInUse about `path` when the bound passes
// or a stop is requested first; the detail says which.
void WaitForLock(const std::function<bool()>& try_lock, const std::string& path, const std::string& host_path);

}  // namespace vek
