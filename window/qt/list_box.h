#pragma once

#include <QAbstractListModel>
#include <QRect>
#include <cstdint>
#include <functional>

#include "window/controls.h"
#include "window/qt/item_roles.h"
#include "window/qt/row_list.h"

namespace vek::window::qt {

// Where a row's text and its mark stand: the mark right after the text, or at the row's
// right edge when the text is wider; the text keeps the room left of the mark.
struct MarkPlaces {
  QRect text;
  QRect mark;
};
MarkPlaces PlaceMark(const QRect& row, int text_width, int mark_width);

// The items of a form's list box, converted to text only for the rows the view asks for,
// so a thread of thousands of messages costs no item objects and no copy.
class ListBoxModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Follows the form's list: appended items become inserted rows, anything else a reset.
  // Returns whether anything changed.
  bool Mirror(const ListBox& list);
  // Marks asked for by row (unread counts, presence); "" for none.
  std::function<QString(int row)> mark;
  bool badge = false;
  // The marks changed: repaint every row.
  void MarksChanged();

 private:
  const ListBox* list_ = nullptr;
  int rows_ = 0;
  uint64_t revision_ = 0;
  uint64_t cleared_at_ = 0;
};

// A list box that reports a click (a mouse release on an item, or a key that moved the
// current item) and a double-click after it has updated its own selection.
class ListBoxWidget : public RowList {
 public:
  explicit ListBoxWidget(QWidget* parent);

  // Shows a list's items and selection without reporting clicks. Only changes are
  // applied, so a refresh leaves the user's scrolling and, in an extended list, the
  // keyboard's current item alone.
  void Mirror(const ListBox& list);
  // Draws `mark(row)` beside each row's text, as a filled badge when `badge`.
  void ShowMarks(std::function<QString(int row)> mark, bool badge);
  int count() const { return model_.rowCount(); }
  int currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
  bool IsRowSelected(int row) const { return selectionModel()->isSelected(model_.index(row)); }
  // Where row `row` stands, in viewport coordinates.
  QRect RowRect(int row) const { return visualRect(model_.index(row)); }
  QString RowText(int row) const { return model_.index(row).data().toString(); }
  QString RowMark(int row) const { return model_.index(row).data(kMarkRole).toString(); }
  ListBoxModel& model() { return model_; }

  std::function<void()> on_click;
  std::function<void()> on_double_click;
  std::function<void()> on_selection_changed;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  ListBoxModel model_;
  bool mirroring_ = false;
};

}  // namespace vek::window::qt
