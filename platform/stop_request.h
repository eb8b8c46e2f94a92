#pragma once

#include <cstdint>

namespace vek {

// Lets a long-running program end cleanly when asked: after this, an interrupt or a
// termination request (SIGINT or SIGTERM on POSIX; Ctrl+C, Ctrl+Break, closing the
// console, logging off or shutting down on Windows) only sets the flag that
// StopRequested reads.
void InstallStopRequestHandlers();
bool StopRequested();

// For an event loop that waits on many things at once: a descriptor that turns readable
// (POSIX) or an event that turns signalled (Windows) once a stop is requested, so that
// the loop need not wake to look. -1 before the handlers are installed or when the host
// could not make one (the owner then polls StopRequested).
intptr_t StopRequestHandle();

}  // namespace vek
