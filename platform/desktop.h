#pragma once

#include <string>

namespace vek {

// What the core asks of the desktop. The default does nothing visible; the window
// installs one that shows a real message box, beeps and handles pending events.
class DesktopHooks {
 public:
  virtual ~DesktopHooks() = default;
  // A modal notice with a title, a warning icon and one OK button; returns when closed.
  virtual void ShowWarning(const std::string& title, const std::string& text) {
    (void)title;
    (void)text;
  }
  virtual void Beep() {}
  // Lets the window handle its pending events from inside an operation.
  virtual void HandlePendingEvents() {}
};

}  // namespace vek
