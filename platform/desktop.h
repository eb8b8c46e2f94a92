#pragma once

#include <string>

namespace vek {

// What the core asks of the desktop. The default, for programs without a window, writes
// notices to standard error and does nothing else; the window installs one that shows a
// real message box, beeps and handles pending events.
class DesktopHooks {
 public:
  virtual ~DesktopHooks() = default;
  // A modal notice with a title, a warning icon and one OK button; returns when closed.
  // The default writes "title: text" to standard error and returns.
  virtual void ShowWarning(const std::string& title, const std::string& text);
  virtual void Beep() {}
  // Lets the window handle its pending events from inside an operation.
  virtual void HandlePendingEvents() {}
};

}  // namespace vek
