#pragma once

#include <QLabel>
#include <QMainWindow>
#include <string>

#include "window/board_window.h"

namespace vek::window::qt {

// The status bar at the bottom of the window: the last error (in red, hidden when there
// is none), the outcome of the last post or clear, the queues' state and the identity.
class StatusLine {
 public:
  StatusLine(QMainWindow* window, Window& form);

  // Shows the form's status texts and `error_line`.
  void Refresh(const std::string& error_line);
  QString ErrorLine() const { return error_->text(); }

 private:
  static void Show(QLabel* label, const QString& text);

  QMainWindow* window_;
  Window& form_;
  QLabel* error_;
  QLabel* status_;
  QLabel* queue_;
  QLabel* identity_;
};

}  // namespace vek::window::qt
