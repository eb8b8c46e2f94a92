#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/stop_request.h"

namespace vek {
namespace {

std::atomic<bool> stop_requested{false};
// Signalled at the first request (manual reset: it stays signalled).
HANDLE stop_event = nullptr;

// Runs on a thread of its own. For closing, log-off and shut-down the process ends when
// the handler returns, so it gives the program a moment to finish its current step.
BOOL WINAPI RequestStop(DWORD event) {
  stop_requested = true;
  if (stop_event != nullptr) ::SetEvent(stop_event);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  return TRUE;
}

}  // namespace

void InstallStopRequestHandlers() {
  if (stop_event == nullptr) stop_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(RequestStop, TRUE);
}

bool StopRequested() { return stop_requested; }

intptr_t StopRequestHandle() { return stop_event == nullptr ? -1 : reinterpret_cast<intptr_t>(stop_event); }

}  // namespace vek
