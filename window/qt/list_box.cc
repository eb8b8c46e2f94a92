#include "window/qt/list_box.h"

#include <QApplication>
#include <QFont>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "window/qt/palette_colours.h"
#include "window/qt/text_codec.h"

namespace vek::window::qt {
namespace {

// Draws a row's text and its mark (kMarkRole): a filled badge for unread counts, quiet
// text for a user's presence.
class MarkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString mark = index.data(kMarkRole).toString();
    if (mark.isEmpty()) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const bool badge = index.data(kBadgeRole).toBool();
    QFont mark_font = option.font;
    mark_font.setBold(badge);
    const MarkPlaces places = PlaceMark(option.rect, option.fontMetrics.horizontalAdvance(item.text),
                                        QFontMetrics(mark_font).horizontalAdvance(mark));
    // The text gives way to the mark: cut with an ellipsis, its whole in the tooltip.
    item.text = option.fontMetrics.elidedText(item.text, Qt::ElideRight, places.text.width());
    QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    painter->save();
    painter->setFont(mark_font);
    if (badge) {
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(option.palette.color(QPalette::Highlight));
      painter->drawRoundedRect(places.mark, places.mark.height() / 2.0, places.mark.height() / 2.0);
      painter->setPen(option.palette.color(QPalette::HighlightedText));
    } else {
      const bool selected = option.state & QStyle::State_Selected;
      painter->setPen(selected           ? option.palette.color(QPalette::HighlightedText)
                      : mark == "running" ? RunningColour(option.palette)
                                          : option.palette.color(QPalette::PlaceholderText));
    }
    painter->drawText(places.mark, Qt::AlignCenter, mark);
    painter->restore();
  }
};

}  // namespace

MarkPlaces PlaceMark(const QRect& row, int text_width, int mark_width) {
  constexpr int kTextMargin = 6;  // the item's own padding around its text
  constexpr int kGap = 8;
  const int width = mark_width + 10;
  // Right after the text, so that a wide list keeps the two together; at the right edge
  // when the text needs the room.
  const int left = std::max(row.left(), std::min(row.left() + kTextMargin + text_width + kGap,
                                                 row.right() - 1 - width));
  MarkPlaces places;
  places.mark = QRect(left, row.top() + 1, width, row.height() - 2);
  places.text = QRect(row.left(), row.top(), std::max(0, left - kGap - row.left()), row.height());
  return places;
}

// ----- ListBoxModel -----

int ListBoxModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || list_ == nullptr || index.row() >= rows_ || index.row() >= list_->Count()) {
    return QVariant();
  }
  switch (role) {
    case Qt::DisplayRole:
      return FromBytes(list_->Item(index.row()));
    case kMarkRole:
      return mark ? mark(index.row()) : QString();
    case kBadgeRole:
      return badge;
    default:
      return QVariant();
  }
}

bool ListBoxModel::Mirror(const ListBox& list) {
  if (list_ == &list && revision_ == list.Revision()) return false;
  const int rows = list.Count();
  if (list_ == &list && cleared_at_ == list.ClearedAt() && rows >= rows_) {
    if (rows > rows_) {
      beginInsertRows(QModelIndex(), rows_, rows - 1);
      rows_ = rows;
      endInsertRows();
    }
  } else {
    beginResetModel();
    list_ = &list;
    rows_ = rows;
    endResetModel();
  }
  revision_ = list.Revision();
  cleared_at_ = list.ClearedAt();
  return true;
}

void ListBoxModel::MarksChanged() {
  if (rows_ > 0) emit dataChanged(index(0), index(rows_ - 1), {kMarkRole});
}

// ----- ListBoxWidget -----

ListBoxWidget::ListBoxWidget(QWidget* parent) : RowList(parent) {
  setModel(&model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // An item wider than the list is cut at its edge, as in the form's list box: the
  // narrow list of message numbers shows the numbers' first digits, never just "...".
  setTextElideMode(Qt::ElideNone);
}

void ListBoxWidget::Mirror(const ListBox& list) {
  mirroring_ = true;
  model_.Mirror(list);
  if (list.mode() == ListBox::Selection::kSingle && currentRow() != list.ListIndex()) {
    selectionModel()->setCurrentIndex(model_.index(list.ListIndex()), QItemSelectionModel::NoUpdate);
    if (list.ListIndex() >= 0) scrollTo(model_.index(list.ListIndex()));
  }
  QItemSelection wanted;
  for (const int i : list.SelectedIndexes()) wanted.select(model_.index(i), model_.index(i));
  if (wanted != selectionModel()->selection()) selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
  mirroring_ = false;
}

void ListBoxWidget::ShowMarks(std::function<QString(int row)> mark, bool badge) {
  setItemDelegate(new MarkDelegate(this));
  model_.mark = std::move(mark);
  model_.badge = badge;
}

void ListBoxWidget::mouseReleaseEvent(QMouseEvent* event) {
  RowList::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && on_click) {
    on_click();
  }
}

void ListBoxWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  RowList::mouseDoubleClickEvent(event);
  if (on_double_click) on_double_click();
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
  const int before = currentRow();
  RowList::keyPressEvent(event);
  if (currentRow() != before && on_click) on_click();
}

void ListBoxWidget::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  RowList::selectionChanged(selected, deselected);
  if (!mirroring_ && on_selection_changed) on_selection_changed();
}

}  // namespace vek::window::qt
