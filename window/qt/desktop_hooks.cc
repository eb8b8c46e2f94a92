#include "window/qt/desktop_hooks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <iostream>

#include "window/qt/text_codec.h"

namespace vek::window::qt {

void QtDesktopHooks::ShowWarning(const std::string& title, const std::string& text) {
  // Without a screen nobody can press OK, and a modal box would stop the board for good:
  // headless, the notice goes to standard error and the caller goes on.
  if (QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal") {
    std::cerr << title << ": " << text << std::endl;
    return;
  }
  QMessageBox::warning(QApplication::activeWindow(), FromBytes(title), FromBytes(text),
                       QMessageBox::Ok);
}

void QtDesktopHooks::Beep() { QApplication::beep(); }

void QtDesktopHooks::HandlePendingEvents() { QCoreApplication::processEvents(); }

}  // namespace vek::window::qt
