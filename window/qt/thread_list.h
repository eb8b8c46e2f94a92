#pragma once

#include <QHash>

#include "window/qt/lazy_list_view.h"

namespace vek::window::qt {

// A list of rows of differing heights (each as tall as its delegate asks for the list's
// width), scrolled by whole rows: the scroll bar counts rows, so opening, filling or
// scrolling a list of 100,000 rows measures only the rows on screen and those next to
// them, never all of them.
class ThreadList : public LazyListView {
 public:
  explicit ThreadList(QWidget* parent);

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void reset() override;
  // Whether the last row is shown whole.
  bool AtBottom() const;

 protected:
  int verticalOffset() const override { return 0; }
  int PageRows() const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                   const QList<int>& roles = QList<int>()) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int Top() const;
  int RowHeight(int row) const;
  // The first row from which the rows to the end fill the viewport.
  int LastTop() const;
  // The top row that shows `row` with its bottom at the viewport's bottom.
  int TopShowingAtBottom(int row) const;
  // Where `row` starts relative to the viewport's top; rows far from the top are only
  // said to be above or below it.
  int RowY(int row) const;
  void ForgetHeights();

  mutable QHash<int, int> heights_;  // measured rows at the current width
};

}  // namespace vek::window::qt
