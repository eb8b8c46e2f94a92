#include "window/qt/notices.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "window/qt/board_icon.h"
#include "window/qt/text_codec.h"

namespace vek::window::qt {
namespace {

// Characters of a message a notice shows; desktops cut longer ones on their own terms.
constexpr int kNoticeCharacters = 100;

}  // namespace

NoticeWords NoticeFor(const Arrival& latest, int64_t arrived) {
  NoticeWords words;
  const QString thread = FromBytes(latest.thread);
  words.title = latest.sender.empty() ? "New message in " + thread : FromBytes(latest.sender) + " in " + thread;
  words.text = FromBytes(latest.text).simplified();
  if (words.text.size() > kNoticeCharacters) words.text = words.text.left(kNoticeCharacters - 1) + "\u2026";
  if (arrived > 1) words.text += QString("\n(%1 new messages in all)").arg(arrived);
  return words;
}

Notices::Notices(QWidget* window, QWidget* tools, QHBoxLayout* row)
    : action(new QAction(window)),
      close_to_tray(new QAction("&Close to the tray", window)),
      exit(new QAction("E&xit", window)),
      window_(window) {
  action->setObjectName("Notices");
  action->setCheckable(true);
  action->setToolTip("Announce a message that arrives while the board is not the active window");
  close_to_tray->setObjectName("CloseToTray");
  close_to_tray->setCheckable(true);
  close_to_tray->setToolTip("Closing the window keeps the board running in the tray; Exit ends it");
  auto* button = new QToolButton(tools);
  button->setObjectName("NoticesSwitch");
  button->setAccessibleName("Notices");
  button->setDefaultAction(action);
  row->addWidget(button);
  // Without a tray (or a screen) there is nothing to close to and nothing to click.
  if (QSystemTrayIcon::isSystemTrayAvailable()) MakeTray(window, button);
}

void Notices::MakeTray(QWidget* window, QToolButton* button) {
  auto* choices = new QMenu(button);
  choices->addAction(close_to_tray);
  button->setMenu(choices);
  button->setPopupMode(QToolButton::MenuButtonPopup);
  tray_ = new QSystemTrayIcon(BoardIcon(), window);
  tray_->setObjectName("Tray");
  auto* tray_menu = new QMenu(window);
  QObject::connect(tray_menu->addAction("&Open the board"), &QAction::triggered, window, [this] {
    if (on_open) on_open();
  });
  tray_menu->addAction(close_to_tray);
  tray_menu->addSeparator();
  tray_menu->addAction(exit);
  tray_->setContextMenu(tray_menu);
  QObject::connect(tray_, &QSystemTrayIcon::activated, window, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Context && on_open) on_open();
  });
  QObject::connect(tray_, &QSystemTrayIcon::messageClicked, window, [this] {
    if (on_open) on_open();
  });
  tray_->show();
}

void Notices::Show(bool on) {
  action->setChecked(on);
  action->setText(on ? "&Notices: on" : "&Notices: off");
}

QString Notices::TrayToolTip(int64_t unread, const QString& node) {
  QString tip = "Brevant";
  if (!node.isEmpty()) tip += " \u2013 " + node;
  return tip + (unread == 0   ? QString("\nNo unread messages")
                : unread == 1 ? QString("\n1 unread message")
                              : QString("\n%1 unread messages").arg(unread));
}

void Notices::ShowUnread(int64_t unread, const QString& node) {
  if (tray_ == nullptr) return;
  const QString tip = TrayToolTip(unread, node);
  if (tray_->toolTip() != tip) tray_->setToolTip(tip);
}

void Notices::Announce(const NoticeWords& words) {
  QApplication::alert(window_);
  if (tray_ != nullptr) tray_->showMessage(words.title, words.text, QSystemTrayIcon::Information);
}

bool Notices::ClosesToTray() const { return tray_ != nullptr && close_to_tray->isChecked(); }

}  // namespace vek::window::qt
