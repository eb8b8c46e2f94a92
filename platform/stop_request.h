#pragma once

namespace vek {

// Lets a long-running program end cleanly when asked: after this, an interrupt or a
// termination request (SIGINT or SIGTERM on POSIX; Ctrl+C, Ctrl+Break, closing the
// console, logging off or shutting down on Windows) only sets the flag that
// StopRequested reads.
void InstallStopRequestHandlers();
bool StopRequested();

}  // namespace vek
