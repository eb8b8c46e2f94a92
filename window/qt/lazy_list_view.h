#pragma once

#include <QListView>
#include <QStyleOptionViewItem>

namespace vek::window::qt {

// The base of the board's long lists (RowList, ThreadList): a list view that never lays
// out all its rows. A subclass places, measures and paints only the rows on screen; this
// base holds what both kinds share: one column of rows selected whole, no horizontal
// scrolling, and the keys that move the current row. Stays a list view for the rest
// (assistive technology sees a list).
class LazyListView : public QListView {
 public:
  explicit LazyListView(QWidget* parent);

  void doItemsLayout() override;

 protected:
  // Up and down one row, a page (PageRows) or to either end; the other moves keep the
  // current row.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override { return 0; }
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  QSize viewportSizeHint() const override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;

  int Rows() const;
  // How many rows a page up or down moves by: the rows on screen, less one that stays in
  // sight; at least 1.
  virtual int PageRows() const = 0;
  // Paints `index` in `rect`; `option` comes from initViewItemOption, whose state is `base`.
  void PaintRow(QPainter& painter, QStyleOptionViewItem& option, QStyle::State base, const QModelIndex& index,
                const QRect& rect) const;
};

}  // namespace vek::window::qt
