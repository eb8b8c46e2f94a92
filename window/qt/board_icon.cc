#include "window/qt/board_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vek::window::qt {

QIcon BoardIcon() {
  QIcon icon;
  for (int size : {16, 32, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2, 3, 28, 20), 5, 5);
    QPolygonF tail;
    tail << QPointF(8, 22) << QPointF(7, 30) << QPointF(15, 22);
    bubble.addPolygon(tail);
    bubble.setFillRule(Qt::WindingFill);
    painter.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 1.5));
    painter.setBrush(QColor(0x4a, 0x8b, 0xd6));
    painter.drawPath(bubble.simplified());
    painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 9), QPointF(24, 9));
    painter.drawLine(QPointF(8, 13), QPointF(24, 13));
    painter.drawLine(QPointF(8, 17), QPointF(18, 17));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace vek::window::qt
