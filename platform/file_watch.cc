// The watch every host falls back to: it tells nothing and only paces its owner.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/env.h"
#include "platform/stop_request.h"

namespace vek {
namespace {

// Slices short enough that a stop request ends the wait soon, long enough that an idle
// owner wakes only a few times a second.
constexpr int kSliceMilliseconds = 250;

class PollingWatch : public FileWatch {
 public:
  bool Wait(int milliseconds) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (Clock::time_point now = Clock::now(); now < end && !StopRequested(); now = Clock::now()) {
      std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(kSliceMilliseconds)));
    }
    return true;
  }
  bool notifies() const override { return false; }
};

std::atomic<bool> g_poll_only{false};

}  // namespace

bool PollOnly() {
  if (g_poll_only) return true;
  const char* asked = std::getenv("VEK_POLL_ONLY");
  return asked != nullptr && *asked != '\0' && std::strcmp(asked, "0") != 0;
}

void SetPollOnly(bool poll_only) { g_poll_only = poll_only; }

std::unique_ptr<FileWatch> MakePollingWatch() { return std::make_unique<PollingWatch>(); }

}  // namespace vek
