#pragma once

#include <functional>
#include <map>
#include <string>

// Runs the window's event handlers so that an error leaving one never ends the program:
// the error becomes one line for the window to show, and a note in the activity log.
namespace vek::window {

class EventGuard {
 public:
  // Runs the handler of the event named `event` (e.g. "Parse"). An error that leaves it
  // becomes the error line and is logged, unless that event's previous run failed with
  // the same message (a tick that fails every second is logged once). A run without
  // error clears the line when the line came from the same event. Returns whether the
  // handler ran without error.
  bool Run(const std::string& event, const std::function<void()>& handler);

  // "event: message" of the last error; empty when there is none on show.
  const std::string& ErrorLine() const { return error_line_; }

 private:
  void Failed(const std::string& event, const std::string& message);

  std::string error_line_;
  std::string error_event_;
  std::map<std::string, std::string> last_failure_;  // event -> message
};

}  // namespace vek::window
