#pragma once

#include <QString>
#include <QWidget>

namespace vek::window::qt {

// Writes a description of `window`'s widgets to `path`, for programs that check the
// board without a picture: one line per named widget, and the last rows of each list with
// their marks. Nothing is written when `path` is empty or cannot be written.
void WriteWidgetProbe(const QWidget& window, const QString& path);

}  // namespace vek::window::qt
