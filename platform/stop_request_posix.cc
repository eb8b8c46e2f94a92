#include <csignal>

#include "platform/stop_request.h"

namespace vek {
namespace {

volatile std::sig_atomic_t stop_requested = 0;

void RequestStop(int) { stop_requested = 1; }

}  // namespace

void InstallStopRequestHandlers() {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  // The request is only noted; a system call it interrupts resumes rather than fail
  // with EINTR in code that does not expect it (a read, a lock wait, a write).
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stop_requested != 0; }

}  // namespace vek
