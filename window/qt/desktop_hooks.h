#pragma once

#include "platform/desktop.h"

namespace vek::window::qt {

// The desktop as the core asks for it: a warning box with one OK button (on standard error
// when headless), the system beep, and handling the window's pending events from inside an
// operation.
class QtDesktopHooks : public DesktopHooks {
 public:
  void ShowWarning(const std::string& title, const std::string& text) override;
  void Beep() override;
  void HandlePendingEvents() override;
};

}  // namespace vek::window::qt
