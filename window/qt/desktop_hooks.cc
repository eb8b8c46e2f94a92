#include "window/qt/desktop_hooks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include "window/qt/text_codec.h"

namespace vek::window::qt {

void QtDesktopHooks::ShowWarning(const std::string& title, const std::string& text) {
  QMessageBox::warning(QApplication::activeWindow(), FromBytes(title), FromBytes(text),
                       QMessageBox::Ok);
}

void QtDesktopHooks::Beep() { QApplication::beep(); }

void QtDesktopHooks::HandlePendingEvents() { QCoreApplication::processEvents(); }

}  // namespace vek::window::qt
