#include "window/qt/row_list.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace vek::window::qt {

RowList::RowList(QWidget* parent) : LazyListView(parent) {
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  FitRowHeight();
}

int RowList::verticalOffset() const { return verticalScrollBar()->value(); }

int RowList::RowAt(int y) const {
  const long long row = (static_cast<long long>(y) + verticalOffset()) / row_height_;
  return y + verticalOffset() < 0 || row >= Rows() ? -1 : static_cast<int>(row);
}

QRect RowList::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex()) return QRect();
  return QRect(0, index.row() * row_height_ - verticalOffset(), viewport()->width(), row_height_);
}

QModelIndex RowList::indexAt(const QPoint& point) const {
  const int row = RowAt(point.y());
  return row < 0 || point.x() < 0 || point.x() >= viewport()->width() ? QModelIndex()
                                                                       : model()->index(row, 0, rootIndex());
}

void RowList::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const int top = index.row() * row_height_;
  const int height = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  switch (hint) {
    case PositionAtTop:
      bar->setValue(top);
      break;
    case PositionAtBottom:
      bar->setValue(top + row_height_ - height);
      break;
    case PositionAtCenter:
      bar->setValue(top + row_height_ / 2 - height / 2);
      break;
    case EnsureVisible:
      if (top < bar->value()) {
        bar->setValue(top);
      } else if (top + row_height_ > bar->value() + height) {
        bar->setValue(top + row_height_ - height);
      }
      break;
  }
}

int RowList::PageRows() const { return std::max(1, viewport()->height() / row_height_ - 1); }

void RowList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const int rows = Rows();
  if (rows == 0) return;
  const QRect area = rect.normalized();
  const long long first = (static_cast<long long>(area.top()) + verticalOffset()) / row_height_;
  const long long last = (static_cast<long long>(area.bottom()) + verticalOffset()) / row_height_;
  if (last < 0 || first >= rows) {
    selectionModel()->select(QItemSelection(), command);
    return;
  }
  const int from = static_cast<int>(std::max(0LL, first));
  const int to = static_cast<int>(std::min<long long>(rows - 1, last));
  selectionModel()->select(QItemSelection(model()->index(from, 0, rootIndex()), model()->index(to, 0, rootIndex())),
                           command);
}

QRegion RowList::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const QRect visible = viewport()->rect();
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.parent() != rootIndex()) continue;
    const QRect rows(0, range.top() * row_height_ - verticalOffset(), viewport()->width(),
                     (range.bottom() - range.top() + 1) * row_height_);
    region += rows.intersected(visible);
  }
  return region;
}

void RowList::scrollContentsBy(int, int dy) { viewport()->scroll(0, dy); }

void RowList::updateGeometries() {
  const long long content = static_cast<long long>(Rows()) * row_height_;
  QScrollBar* bar = verticalScrollBar();
  bar->setSingleStep(row_height_);
  bar->setPageStep(viewport()->height());
  bar->setRange(0, static_cast<int>(std::max(0LL, std::min<long long>(content - viewport()->height(), INT_MAX))));
  QAbstractItemView::updateGeometries();
}

void RowList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
  scheduleDelayedItemsLayout();
  viewport()->update();
}

void RowList::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  const long long first = std::max(0LL, (static_cast<long long>(area.top()) + verticalOffset()) / row_height_);
  const long long last =
      std::min<long long>(Rows() - 1, (static_cast<long long>(area.bottom()) + verticalOffset()) / row_height_);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QStyle::State base = option.state;
  for (long long row = first; row <= last; ++row) {
    const QModelIndex index = model()->index(static_cast<int>(row), 0, rootIndex());
    PaintRow(painter, option, base, index, visualRect(index));
  }
}

void RowList::changeEvent(QEvent* event) {
  QListView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    FitRowHeight();
    updateGeometries();
  }
}

void RowList::FitRowHeight() { row_height_ = std::max(1, fontMetrics().height() + 2); }

}  // namespace vek::window::qt
