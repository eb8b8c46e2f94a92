#include "status/launch.h"

#include <cmath>

#include "data/caches.h"
#include "data/query.h"
#include "platform/env.h"
#include "status/locate.h"
#include "status/module_state.h"
#include "status/records.h"
#include "status/status_log.h"

namespace vek::status {
namespace {

// One pass of the wait: from a mark at the nearest whole second, handles pending events
// until the clock has moved a second away from it. The cached running record is dropped
// first so that the check after the pass reads the file.
void WaitOnePass(const std::string& application) {
  Env& env = CurrentEnv();
  const double mark = std::nearbyint(env.Timer());
  std::string key = application + " running";
  data::Decache(&key);
  for (;;) {
    env.Desktop().HandlePendingEvents();
    if (std::fabs(env.Timer() - mark) >= 1.0) return;
    env.SleepMilliseconds(kPollSleepMilliseconds);
  }
}

// The date and time of the application's last registration.
std::string LastLogin(const std::string& application) {
  const std::string& status = StatusModule().StatusPath;
  return data::Query(status, application + " last login date") + " " +
         data::Query(status, application + " last login time");
}

// A program that registered and unregistered again between two checks never shows its
// running record as "YES"; its login records still tell that it has run since the start.
bool RegisteredSince(const std::string& application, const std::string& before) {
  return LastLogin(application) != before;
}

}  // namespace

void RunApplication(const std::string& application, int32_t state) {
  EnsureStatusLocated();
  const std::string command = data::Query(StatusModule().StatusPath, application + " path");
  CurrentEnv().StartProcess(command, state);
  WriteStatusLog("Running application [" + application + "] (path is [" + command +
                 "]) in state [" + std::to_string(state) + "]");
}

bool EnsureRunning(const std::string& application, int32_t state) {
  EnsureStatusLocated();
  WriteStatusLog("Supposed to make sure [" + application + "] is running...");
  if (!IsInstalled(application)) {
    WriteStatusLog(" App not installed");
    return true;
  }
  if (!IsRunning(application)) {
    WriteStatusLog(" App found not to be running");
    const std::string before = LastLogin(application);
    RunApplication(application, state);
    if (!IsRunning(application) && !RegisteredSince(application, before)) {
      WriteStatusLog(" App not yet running, waiting...");
      // Counted in passes of a second each, so that the clock's turn at midnight cannot
      // cut the wait short or stretch it.
      int passes = 0;
      do {
        if (passes++ == kStartWaitSeconds) {
          WriteStatusLog(" App did not report running within " + std::to_string(kStartWaitSeconds) + " seconds");
          return false;
        }
        WaitOnePass(application);
      } while (!IsRunning(application) && !RegisteredSince(application, before));
    }
  }
  WriteStatusLog(" App now running!");
  return true;
}

}  // namespace vek::status
