#pragma once

#include <QPointer>
#include <QWidget>

namespace vek::window::qt {

// A frame in the highlight colour around the list, message box or text field of `area`
// that has the keyboard focus, so focus always shows, also on a list without a current
// item. It lies over the focused widget, lets every mouse event through and follows the
// widget when it moves or changes size.
class FocusRing : public QWidget {
 public:
  explicit FocusRing(QWidget* area);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Frame(QWidget* focused);
  void Follow();

  QWidget* area_;
  QPointer<QWidget> target_;
};

}  // namespace vek::window::qt
