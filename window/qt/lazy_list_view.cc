#include "window/qt/lazy_list_view.h"

#include <QPainter>
#include <algorithm>

namespace vek::window::qt {

LazyListView::LazyListView(QWidget* parent) : QListView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int LazyListView::Rows() const { return model() != nullptr ? model()->rowCount(rootIndex()) : 0; }

void LazyListView::doItemsLayout() {
  // The base of the list view: the geometry and a repaint, no layout of the rows.
  QAbstractItemView::doItemsLayout();
}

QSize LazyListView::viewportSizeHint() const { return QAbstractItemView::viewportSizeHint(); }

void LazyListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  updateGeometries();
  viewport()->update();
}

QModelIndex LazyListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int rows = Rows();
  if (rows == 0) return QModelIndex();
  const QModelIndex current = currentIndex();
  int row = current.isValid() ? current.row() : -1;
  const int page = PageRows();
  switch (action) {
    case MoveUp:
      row = row < 0 ? 0 : row - 1;
      break;
    case MoveDown:
      row = row + 1;
      break;
    case MovePageUp:
      row = row - page;
      break;
    case MovePageDown:
      row = row < 0 ? page : row + page;
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = rows - 1;
      break;
    case MoveLeft:
    case MoveRight:
    case MoveNext:
    case MovePrevious:
      return current;
  }
  return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

void LazyListView::PaintRow(QPainter& painter, QStyleOptionViewItem& option, QStyle::State base,
                            const QModelIndex& index, const QRect& rect) const {
  option.rect = rect;
  option.state = base;
  if (selectionModel() != nullptr && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
  if (index == currentIndex() && hasFocus()) option.state |= QStyle::State_HasFocus;
  itemDelegateForIndex(index)->paint(&painter, option, index);
}

}  // namespace vek::window::qt
