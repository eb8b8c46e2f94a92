#pragma once

#include <QColor>
#include <QPalette>

namespace vek::window::qt {

// Colours that carry a meaning (an error, a peer that runs, a character that cannot be
// sent), chosen for the palette in use so that they read on light and dark backgrounds
// alike. Everything else the board draws takes the palette's own roles.
bool IsDarkPalette(const QPalette& palette);
QColor ErrorColour(const QPalette& palette);
QColor RunningColour(const QPalette& palette);
// A tint laid under text that something is wrong with; the text's own colour stays.
QColor ErrorTint(const QPalette& palette);

}  // namespace vek::window::qt
