#include "window/qt/notices.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "window/qt/board_icon.h"

namespace vek::window::qt {

Notices::Notices(QWidget* window, QWidget* tools, QHBoxLayout* row)
    : action(new QAction(window)), window_(window) {
  action->setObjectName("Notices");
  action->setCheckable(true);
  action->setToolTip("Announce a message that arrives while the board is not the active window");
  auto* button = new QToolButton(tools);
  button->setObjectName("NoticesSwitch");
  button->setAccessibleName("Notices");
  button->setDefaultAction(action);
  row->addWidget(button);
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(BoardIcon(), window);
    tray_->setToolTip("Brevant");
    tray_->show();
  }
}

void Notices::Show(bool on) {
  action->setChecked(on);
  action->setText(on ? "&Notices: on" : "&Notices: off");
}

void Notices::Announce(int64_t arrived) {
  QApplication::alert(window_);
  if (tray_ != nullptr) {
    tray_->showMessage(window_->windowTitle(), QString("%1 new message(s)").arg(arrived),
                       QSystemTrayIcon::Information);
  }
}

}  // namespace vek::window::qt
