/*
 * Supplies the window icon as a drawing made on demand: BoardIcon wraps a BoardIconEngine in a
 * QIcon, and Qt asks the engine for a pixmap whenever it needs one. pixmap clears a transparent
 * pixmap of the asked size and hands it to paint, which draws the same shapes on a 32-by-32 design
 * grid scaled to the rectangle, so every size comes from one drawing.
 */
#include "window/qt/board_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vek::window::qt {
namespace {

// Draws the icon at the size asked for, when it is asked for: a window that nobody shows
// an icon of (offscreen, or before the desktop asks) draws nothing.
class BoardIconEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.topLeft());
    // Design units map onto the rectangle: a 16-by-16 rect gives a factor of 0.5, so the bubble's
    // 28-unit width becomes 14 pixels.
    painter->scale(rect.width() / 32.0, rect.height() / 32.0);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2, 3, 28, 20), 5, 5);
    QPolygonF tail;
    tail << QPointF(8, 22) << QPointF(7, 30) << QPointF(15, 22);
    bubble.addPolygon(tail);
    // The tail overlaps the rounded rectangle; winding fill and the simplified path merge them
    // into one outline, so the pen draws no seam where they join.
    bubble.setFillRule(Qt::WindingFill);
    painter->setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 1.5));
    painter->setBrush(QColor(0x4a, 0x8b, 0xd6));
    painter->drawPath(bubble.simplified());
    painter->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(QPointF(8, 9), QPointF(24, 9));
    painter->drawLine(QPointF(8, 13), QPointF(24, 13));
    painter->drawLine(QPointF(8, 17), QPointF(18, 17));
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  // These are the sizes reported; other sizes still draw, because paint scales to any rectangle.
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {{16, 16}, {32, 32}, {64, 64}}; }

  // The engine keeps no state, so a new one is a full copy.
  QIconEngine* clone() const override { return new BoardIconEngine; }
};

}  // namespace

QIcon BoardIcon() { return QIcon(new BoardIconEngine); }

}  // namespace vek::window::qt
