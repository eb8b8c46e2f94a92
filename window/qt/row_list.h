#pragma once

#include "window/qt/lazy_list_view.h"

namespace vek::window::qt {

// A list of rows of one text line each, all of the same height. A row's place is its
// number times the row height, so filling, scrolling to the end or showing a list of
// 100,000 rows costs no pass over its rows: only the rows on screen are asked for and
// painted. Qt's list view lays out every row, also with uniform item sizes; this one
// replaces every step of its that would.
//
// Because it skips the list view's layout, these QListView features no longer work:
// setRowHidden (every row is shown), setSpacing and setGridSize (rows touch), setViewMode,
// setFlow and setWrapping (always one column from the top), setWordWrap and a delegate's
// sizeHint (every row is one line of the font high), setModelColumn (column 0 is shown),
// and horizontal scrolling.
class RowList : public LazyListView {
 public:
  explicit RowList(QWidget* parent);

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;

 protected:
  int verticalOffset() const override;
  int PageRows() const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The row at height `y` of the viewport, or -1 below the last row.
  int RowAt(int y) const;
  // Rows are as tall as a line of the list's font plus a small margin.
  void FitRowHeight();

  int row_height_ = 1;
};

}  // namespace vek::window::qt
