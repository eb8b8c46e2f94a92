#include "window/qt/startup_noise.h"

namespace vek::window::qt {
namespace {

QtMessageHandler qt_handler = nullptr;

void FilterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (IsStartupNoise(type, message)) return;
  if (qt_handler != nullptr) qt_handler(type, context, message);
}

}  // namespace

bool IsStartupNoise(QtMsgType type, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg) return false;
  return message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set") ||
         message.startsWith("QStandardPaths: runtime directory") ||
         message.contains("does not support propagateSizeHints()");
}

void SilenceStartupNoise() { qt_handler = qInstallMessageHandler(FilterMessage); }

}  // namespace vek::window::qt
