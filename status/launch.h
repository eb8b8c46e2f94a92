#pragma once

#include <cstdint>
#include <string>

// Starting applications from their path records and waiting until they report running.
namespace vek::status {

// Starts the command line in the application's path record with the window show
// `state`, without waiting. Fails (kCannotStart) when the record names nothing
// startable, an empty record included.
void RunApplication(const std::string& application, int32_t state);

// How long EnsureRunning waits for a started application to report running.
inline constexpr int kStartWaitSeconds = 60;

// Starts an installed application whose running record does not read "YES" and waits,
// handling the window's pending events, until it does, or until its login records show
// that it registered after the start (a program that has already unregistered again),
// for at most kStartWaitSeconds: false when it did not report running by then. Returns
// true at once for an application without a path record.
bool EnsureRunning(const std::string& application, int32_t state);

}  // namespace vek::status
