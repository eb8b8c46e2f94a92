#pragma once

#include <QAction>
#include <QHBoxLayout>
#include <QString>
#include <cstdint>
#include <functional>

#include "window/board_window.h"

class QSystemTrayIcon;
class QToolButton;

namespace vek::window::qt {

// What a notice says: who wrote in which thread, and the start of the text.
struct NoticeWords {
  QString title;
  QString text;
};
// The notice for `latest` among `arrived` messages.
NoticeWords NoticeFor(const Arrival& latest, int64_t arrived);

// Announcing arrivals: the Notices switch in the row above the client area, with the
// choice to close to the tray in its menu, and, where the desktop has a system tray, the
// board's icon there, whose tooltip counts the unread messages.
class Notices {
 public:
  Notices(QWidget* window, QWidget* tools, QHBoxLayout* row);

  // Shows whether notices are on, in the switch's text as well as its pressed state.
  void Show(bool on);
  // The tray icon's tooltip: the unread total and this node's identity.
  void ShowUnread(int64_t unread, const QString& node);

  // Tells the user, with the window's alert and a tray message, that messages arrived.
  void Announce(const NoticeWords& words);

  // Whether closing the window leaves the board running in the tray: chosen, and the
  // desktop has a tray to come back from.
  bool ClosesToTray() const;

  // The tray icon's tooltip.
  static QString TrayToolTip(int64_t unread, const QString& node);

  QAction* const action;
  QAction* const close_to_tray;
  QAction* const exit;  // in the tray icon's menu
  // The tray icon or its message was clicked, or the tray menu's Open.
  std::function<void()> on_open;

 private:
  // Where the desktop has a tray: the icon, its menu, and the switch's menu.
  void MakeTray(QWidget* window, QToolButton* button);

  QWidget* window_;
  QSystemTrayIcon* tray_ = nullptr;  // none without a tray
};

}  // namespace vek::window::qt
