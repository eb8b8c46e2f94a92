#include "status/locate.h"

#include <cmath>
#include <string>

#include "data/module_state.h"
#include "data/paths.h"
#include "data/query.h"
#include "data/set.h"
#include "platform/env.h"
#include "status/launch.h"
#include "status/module_state.h"
#include "status/records.h"
#include "status/status_log.h"

namespace vek::status {
namespace {

constexpr char kLocations[] = "C:\\FileLoc";
constexpr char kWarningTitle[] = "VEK STATUS subsystem";
constexpr char kWarningText[] =
    "The STATUS databank size has been determined to be too big (over 30k), which would "
    "otherwise cause this application to stop responding. \r\n\r\n"
    "This application will now wait until the error is repaired and then resume loading."
    "\r\n\r\nPress OK to begin.";

// The size of the file that Query and Set use for StatusPath. Measuring the resolved
// path keeps the guard on the very file it protects, also for names that resolution
// places in a folder.
int64_t StatusDatabankSize() {
  return CurrentEnv().FileLength(data::ResolveDatabankPath(StatusModule().StatusPath));
}

// How a wait for the repair program ended.
enum class Repair { kDone, kStillTooLarge, kTimedOut };

// Blocks until the repair program no longer reports itself running, checking once a
// second, for at most kRepairWaitSeconds checks. Window events are not handled
// meanwhile.
Repair WaitForRepair() {
  Env& env = CurrentEnv();
  double mark = 0.0;
  int checks = 0;
  for (;;) {
    const double now = env.Timer();
    if (std::fabs(now - mark) >= 1.0) {
      mark = std::nearbyint(now);
      WriteStatusLog("Waiting...");
      const bool small = StatusDatabankSize() < kResumeLimit;
      if (!IsRunning(kRepairApplication)) return small ? Repair::kDone : Repair::kStillTooLarge;
      if (++checks == kRepairWaitSeconds) return Repair::kTimedOut;
    }
    env.SleepMilliseconds(kPollSleepMilliseconds);
  }
}

// Tells the user once, in the log and on the desktop, that the guard goes on without a
// repaired databank.
void GiveUpTheRepair(const std::string& why) {
  const std::string text = "The STATUS databank could not be repaired (" + why + "). This application goes on.";
  WriteStatusLog(text);
  CurrentEnv().Desktop().ShowWarning(kWarningTitle, text);
}

void GuardSize() {
  if (!IsInstalled(kRepairApplication)) return;
  const int64_t size = StatusDatabankSize();
  WriteStatusLog("Databank size [" + std::to_string(size) + "]");
  if (size <= kGuardLimit) return;
  CurrentEnv().Desktop().ShowWarning(kWarningTitle, kWarningText);
  WriteStatusLog("Problem. Starting Kemptor program.");
  if (!EnsureRunning(kRepairApplication, kRepairWindowState)) {
    GiveUpTheRepair("the Kemptor program did not start");
    return;
  }
  switch (WaitForRepair()) {
    case Repair::kDone:
      // "finnished" is spelled as the log readers expect it; keep it as written.
      WriteStatusLog("Kemptor program finnished.");
      return;
    case Repair::kStillTooLarge:
      WriteStatusLog("Kemptor program finnished.");
      GiveUpTheRepair("it is still too big after the Kemptor program ended");
      return;
    case Repair::kTimedOut:
      GiveUpTheRepair("the Kemptor program still runs after " + std::to_string(kRepairWaitSeconds) + " seconds");
      return;
  }
}

}  // namespace

void LocateStatusDatabank() { LocateStatusDatabank(SizeGuard::kRun); }

namespace {

void Locate(SizeGuard guard, bool record) {
  StatusState& state = StatusModule();
  state.StatusPath = data::Query(kLocations, "STATUS");
  if (state.StatusPath.empty()) {
    state.StatusPath = data::DataModule().DatabankTempDir + "\\STATUS";
    if (record) data::Set(kLocations, "STATUS", state.StatusPath);
  }
  WriteStatusLog("Located STATUS databank in [" + state.StatusPath + "]");
  if (guard == SizeGuard::kRun) GuardSize();
  WriteStatusLog("");
}

}  // namespace

void LocateStatusDatabank(SizeGuard guard) { Locate(guard, true); }

void LocateStatusDatabankForReading(SizeGuard guard) { Locate(guard, false); }

void EnsureStatusLocated(SizeGuard guard) {
  if (StatusModule().StatusPath.empty()) LocateStatusDatabank(guard);
}

}  // namespace vek::status
