#include "window/qt/palette_colours.h"

namespace vek::window::qt {

bool IsDarkPalette(const QPalette& palette) { return palette.color(QPalette::Base).lightness() < 128; }

QColor ErrorColour(const QPalette& palette) {
  return IsDarkPalette(palette) ? QColor(255, 128, 128) : QColor(176, 0, 0);
}

QColor RunningColour(const QPalette& palette) {
  return IsDarkPalette(palette) ? QColor(120, 220, 120) : QColor(0, 128, 0);
}

QColor ErrorTint(const QPalette& palette) {
  QColor tint = ErrorColour(palette);
  tint.setAlpha(IsDarkPalette(palette) ? 90 : 50);
  return tint;
}

}  // namespace vek::window::qt
