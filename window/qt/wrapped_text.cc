/*
 * Lays text out with QTextLayout for drawing at a given width, and builds highlight ranges for
 * search matches. MatchMarks returns ranges that WrappedText's constructor takes. The constructor
 * does the whole layout, stacking each line below the last and summing their heights, so Height
 * and Draw only read the finished result.
 */
#include "window/qt/wrapped_text.h"

#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace vek::window::qt {

QList<QTextLayout::FormatRange> MatchMarks(const QString& text, const QString& needle, const QPalette& palette,
                                           bool chosen_row) {
  QList<QTextLayout::FormatRange> marks;
  if (needle.isEmpty()) return marks;
  QColor tint = palette.color(chosen_row ? QPalette::HighlightedText : QPalette::Highlight);
  tint.setAlpha(chosen_row ? 70 : 90);
  QTextCharFormat format;
  format.setBackground(tint);
  format.setFontUnderline(true);
  // Each search resumes after the previous match, so matches never overlap: "aa" in "aaaa" is
  // marked at 0 and 2 only.
  for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
    marks.append({static_cast<int>(at), static_cast<int>(needle.size()), format});
  }
  return marks;
}

WrappedText::WrappedText(const QString& text, const QFont& font, int width,
                         const QList<QTextLayout::FormatRange>& marks)
    : layout_(QString(text).replace('\n', QChar::LineSeparator), font) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_.setTextOption(option);
  layout_.setFormats(marks);
  layout_.beginLayout();
  for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
    // The width is held at 1 or more, so a zero or negative width still lays out lines.
    line.setLineWidth(std::max(1, width));
    line.setPosition(QPointF(0, height_));
    height_ += line.height();
  }
  layout_.endLayout();
}

int WrappedText::Height() const { return static_cast<int>(std::ceil(height_)); }

void WrappedText::Draw(QPainter* painter, QPoint at) const { layout_.draw(painter, at); }

}  // namespace vek::window::qt
