#pragma once

#include <QWidget>
#include <cmath>
#include <cstdint>

#include "window/controls.h"

namespace vek::window::qt {

// Converts the form's twips (1440 to the inch) to the screen's pixels and back.
class ScreenScale {
 public:
  explicit ScreenScale(double dots_per_inch) : dots_per_inch_(dots_per_inch) {}

  int Pixels(int32_t twips) const { return static_cast<int>(std::lround(twips * dots_per_inch_ / kTwipsPerInch)); }
  int32_t Twips(int pixels) const {
    return static_cast<int32_t>(std::lround(pixels * kTwipsPerInch / dots_per_inch_));
  }
  // Gives `widget` the place and size of the form's `control`.
  void Place(QWidget* widget, const Control& control) const {
    widget->setGeometry(Pixels(control.Left()), Pixels(control.Top()), Pixels(control.Width()),
                        Pixels(control.Height()));
  }

 private:
  static constexpr double kTwipsPerInch = 1440.0;
  double dots_per_inch_;
};

}  // namespace vek::window::qt
