#include "window/qt/focus_ring.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

namespace vek::window::qt {

FocusRing::FocusRing(QWidget* area) : QWidget(area), area_(area) {
  setObjectName("FocusRing");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Frame(now); });
}

void FocusRing::Frame(QWidget* focused) {
  // The framed widget is the child of the area that holds the focus widget.
  QWidget* child = focused;
  while (child != nullptr && child->parentWidget() != area_) child = child->parentWidget();
  const bool framed = child != nullptr && (qobject_cast<QAbstractItemView*>(child) != nullptr ||
                                           qobject_cast<QPlainTextEdit*>(child) != nullptr ||
                                           qobject_cast<QLineEdit*>(child) != nullptr);
  if (target_ != nullptr) target_->removeEventFilter(this);
  target_ = framed ? child : nullptr;
  if (target_ != nullptr) target_->installEventFilter(this);
  Follow();
}

void FocusRing::Follow() {
  if (target_ == nullptr || !target_->isVisible()) {
    hide();
    return;
  }
  setGeometry(target_->geometry());
  raise();
  show();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        Follow();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

}  // namespace vek::window::qt
