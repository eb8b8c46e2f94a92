#pragma once

#include <cstdint>
#include <string>

// Starting applications from their path records and waiting until they report running.
namespace vek::status {

// Starts the command line in the application's path record with the window show
// `state`, without waiting. Fails (kCannotStart) when the record names nothing
// startable, an empty record included.
void RunApplication(const std::string& application, int32_t state);

// Starts an installed application whose running record does not read "YES" and waits,
// handling the window's pending events, until it does, or until its login records show
// that it registered after the start (a program that has already unregistered again).
// Returns at once for an application without a path record.
void EnsureRunning(const std::string& application, int32_t state);

}  // namespace vek::status
