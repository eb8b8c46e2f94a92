#pragma once

#include <QIcon>

namespace vek::window::qt {

// The window's icon, drawn in code: a speech bubble with three lines of text.
QIcon BoardIcon();

}  // namespace vek::window::qt
