#pragma once

#include <QFont>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace vek::window::qt {

// Where `needle` occurs in `text` (any letter case, without overlaps), marked so that a
// reader finds it: underlined on a tint of the palette's highlight, which shows in light
// and dark palettes and on a chosen row as on the others. Marks leave every character's
// width alone, so text wraps the same with and without them. None for an empty needle.
QList<QTextLayout::FormatRange> MatchMarks(const QString& text, const QString& needle, const QPalette& palette,
                                           bool chosen_row);

// A text laid out in lines of `width`, broken between words where it can and at its own
// line breaks, with marks over parts of it.
class WrappedText {
 public:
  WrappedText(const QString& text, const QFont& font, int width,
              const QList<QTextLayout::FormatRange>& marks = {});
  int Height() const;
  void Draw(QPainter* painter, QPoint at) const;

 private:
  QTextLayout layout_;
  qreal height_ = 0;
};

}  // namespace vek::window::qt
