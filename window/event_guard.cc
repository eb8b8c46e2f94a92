/*
 * Runs each handler inside a catch-all, so a failure becomes the shown error line and, once per
 * distinct message per event, a log entry. A clean run forgets that event's last failure and
 * clears the line if it set it.
 */
#include "window/event_guard.h"

#include <exception>

#include "window/board_window.h"
#include "file/activity_log.h"

namespace vek::window {

bool EventGuard::Run(const std::string& event, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    Failed(event, error.what());
    return false;
  } catch (...) {
    Failed(event, "unknown error");
    return false;
  }
  // Forgetting the failure means the same message is logged again if it comes back after a
  // success.
  last_failure_.erase(event);
  if (error_event_ == event) {
    error_line_.clear();
    error_event_.clear();
  }
  return true;
}

void EventGuard::Failed(const std::string& event, const std::string& message) {
  error_event_ = event;
  error_line_ = event + ": " + message;
  auto previous = last_failure_.find(event);
  // A repeated message still replaces the line; only its logging is skipped.
  if (previous != last_failure_.end() && previous->second == message) return;
  last_failure_[event] = message;
  try {
    file::WriteLog(kActivityLog, error_line_);
  } catch (const std::exception& error) {
    // A log write that fails with a std::exception is noted on the line instead of leaving Failed.
    error_line_ += " (not logged: " + std::string(error.what()) + ")";
  }
}

}  // namespace vek::window
