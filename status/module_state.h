#pragma once

#include <string>

// The STATUS module's state: one instance per process, empty and off at start.
// The fields keep the system's own names for its state (StatusPath, StatusLogOn), in
// PascalCase on purpose; other names follow the platform layer's style.
// Not thread-safe: one thread at a time uses this state.
namespace vek::status {

struct StatusState {
  // Path of the STATUS databank, given to Query and Set as the databank name. Empty
  // until LocateStatusDatabank sets it; never cleared afterwards.
  std::string StatusPath;
  // Turned on by StartStatusLog; while on, every operation writes its STATUS.log lines.
  bool StatusLogOn = false;
};

StatusState& StatusModule();
// Back to the start state (tests).
void ResetStatusModule();

}  // namespace vek::status
