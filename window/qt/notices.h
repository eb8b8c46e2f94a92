#pragma once

#include <QAction>
#include <QHBoxLayout>
#include <cstdint>

class QSystemTrayIcon;

namespace vek::window::qt {

// Announcing arrivals: the Notices switch in the row above the client area, and, where
// the desktop has a system tray, the board's icon there.
class Notices {
 public:
  Notices(QWidget* window, QWidget* tools, QHBoxLayout* row);

  // Shows whether notices are on, in the switch's text as well as its pressed state.
  void Show(bool on);

  // Tells the user, with the window's alert and a tray message, that messages arrived.
  void Announce(int64_t arrived);

  QAction* const action;

 private:
  QWidget* window_;
  QSystemTrayIcon* tray_ = nullptr;
};

}  // namespace vek::window::qt
