#include "window/qt/list_box.h"

#include <QFont>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "window/qt/text_codec.h"

namespace vek::window::qt {
namespace {

// Draws a row's mark (kMarkRole) at its right: a filled badge for unread counts, quiet
// text for a user's presence.
class MarkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const QString mark = index.data(kMarkRole).toString();
    if (mark.isEmpty()) return;
    painter->save();
    QFont font = option.font;
    const bool badge = index.data(kBadgeRole).toBool();
    font.setBold(badge);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(mark) + 10;
    QRect box(option.rect.right() - width - 2, option.rect.top() + 1, width, option.rect.height() - 2);
    if (badge) {
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(option.palette.color(QPalette::Highlight));
      painter->drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
      painter->setPen(option.palette.color(QPalette::HighlightedText));
    } else {
      const bool running = mark == "running";
      painter->setPen(running ? QColor(0, 128, 0) : option.palette.color(QPalette::PlaceholderText));
    }
    painter->drawText(box, Qt::AlignCenter, mark);
    painter->restore();
  }
};

}  // namespace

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
