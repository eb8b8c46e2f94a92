#pragma once

#include <QString>
#include <QtGlobal>

namespace vek::window::qt {

// Qt's start-up remarks that tell the user nothing they could act on (a runtime folder
// Qt made for itself, size hints the offscreen platform cannot pass on).
bool IsStartupNoise(QtMsgType type, const QString& message);

// Installs a message handler that drops the start-up noise and passes every other
// message to Qt's own handler.
void SilenceStartupNoise();

}  // namespace vek::window::qt
