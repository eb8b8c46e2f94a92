#include "window/qt/thread_list.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace vek::window::qt {
namespace {

// Measured heights kept at most; the rows on screen are far fewer.
constexpr int kKeptHeights = 4000;

}  // namespace

ThreadList::ThreadList(QWidget* parent) : LazyListView(parent) {
  // Heights follow the width: a scroll bar that came and went would change both.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

int ThreadList::Top() const { return std::clamp(verticalScrollBar()->value(), 0, std::max(0, Rows() - 1)); }

int ThreadList::RowHeight(int row) const {
  const auto kept = heights_.constFind(row);
  if (kept != heights_.constEnd()) return *kept;
  const QModelIndex index = model()->index(row, 0, rootIndex());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = QRect(0, 0, viewport()->width(), 0);
  const int height = std::max(1, itemDelegateForIndex(index)->sizeHint(option, index).height());
  if (heights_.size() >= kKeptHeights) heights_.clear();
  heights_.insert(row, height);
  return height;
}

void ThreadList::ForgetHeights() { heights_.clear(); }

int ThreadList::TopShowingAtBottom(int row) const {
  const int room = viewport()->height();
  int top = row;
  int used = RowHeight(top);
  while (top > 0 && used + RowHeight(top - 1) <= room) used += RowHeight(--top);
  return top;
}

int ThreadList::LastTop() const { return Rows() == 0 ? 0 : TopShowingAtBottom(Rows() - 1); }

bool ThreadList::AtBottom() const { return Rows() == 0 || Top() >= LastTop(); }

int ThreadList::RowY(int row) const {
  const int room = viewport()->height();
  const int top = Top();
  int y = 0;
  if (row >= top) {
    for (int r = top; r < row; ++r) {
      y += RowHeight(r);
      if (y > room) return room + 1;
    }
    return y;
  }
  for (int r = row; r < top; ++r) {
    y += RowHeight(r);
    if (y > room) return -room - RowHeight(row) - 1;
  }
  return -y;
}

QRect ThreadList::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex()) return QRect();
  return QRect(0, RowY(index.row()), viewport()->width(), RowHeight(index.row()));
}

QModelIndex ThreadList::indexAt(const QPoint& point) const {
  if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) return QModelIndex();
  int y = 0;
  for (int row = Top(); row < Rows() && y <= viewport()->height(); ++row) {
    y += RowHeight(row);
    if (point.y() < y) return model()->index(row, 0, rootIndex());
  }
  return QModelIndex();
}

void ThreadList::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const int row = index.row();
  QScrollBar* bar = verticalScrollBar();
  switch (hint) {
    case PositionAtTop:
      bar->setValue(row);
      break;
    case PositionAtBottom:
      bar->setValue(TopShowingAtBottom(row));
      break;
    case PositionAtCenter: {
      const int half = viewport()->height() / 2;
      int top = row;
      int used = RowHeight(row) / 2;
      while (top > 0 && used + RowHeight(top - 1) <= half) used += RowHeight(--top);
      bar->setValue(top);
      break;
    }
    case EnsureVisible:
      if (row < Top()) {
        bar->setValue(row);
      } else if (RowY(row) + RowHeight(row) > viewport()->height()) {
        bar->setValue(std::max(Top(), TopShowingAtBottom(row)));
      }
      break;
  }
}

int ThreadList::PageRows() const {
  int page = 0;
  for (int y = 0, r = Top(); r < Rows() && y + RowHeight(r) <= viewport()->height(); ++r, ++page) y += RowHeight(r);
  return std::max(1, page - 1);
}

void ThreadList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const QRect area = rect.normalized();
  QItemSelection selection;
  int y = 0;
  for (int row = Top(); row < Rows() && y <= viewport()->height(); ++row) {
    const int height = RowHeight(row);
    if (y + height > area.top() && y <= area.bottom()) {
      const QModelIndex index = model()->index(row, 0, rootIndex());
      selection.select(index, index);
    }
    y += height;
  }
  selectionModel()->select(selection, command);
}

QRegion ThreadList::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  int y = 0;
  for (int row = Top(); row < Rows() && y <= viewport()->height(); ++row) {
    const int height = RowHeight(row);
    if (selection.contains(model()->index(row, 0, rootIndex()))) region += QRect(0, y, viewport()->width(), height);
    y += height;
  }
  return region;
}

void ThreadList::reset() {
  ForgetHeights();
  QListView::reset();
}

void ThreadList::scrollContentsBy(int, int) { viewport()->update(); }

void ThreadList::updateGeometries() {
  QScrollBar* bar = verticalScrollBar();
  bar->setSingleStep(1);
  bar->setPageStep(std::max(1, viewport()->height() / std::max(1, fontMetrics().height() * 3)));
  bar->setRange(0, LastTop());
  QAbstractItemView::updateGeometries();
}

void ThreadList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
  ForgetHeights();
  scheduleDelayedItemsLayout();
  viewport()->update();
}

void ThreadList::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right, const QList<int>& roles) {
  for (int row = top_left.row(); row <= bottom_right.row() && !heights_.isEmpty(); ++row) heights_.remove(row);
  QAbstractItemView::dataChanged(top_left, bottom_right, roles);
  updateGeometries();
}

void ThreadList::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QStyle::State base = option.state;
  int y = 0;
  for (int row = Top(); row < Rows() && y <= area.bottom(); ++row) {
    const int height = RowHeight(row);
    if (y + height > area.top()) {
      PaintRow(painter, option, base, model()->index(row, 0, rootIndex()), QRect(0, y, viewport()->width(), height));
    }
    y += height;
  }
}

void ThreadList::resizeEvent(QResizeEvent* event) {
  ForgetHeights();
  QAbstractItemView::resizeEvent(event);
}

void ThreadList::changeEvent(QEvent* event) {
  QListView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    ForgetHeights();
    updateGeometries();
  }
}

}  // namespace vek::window::qt
