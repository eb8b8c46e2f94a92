#include "window/qt/conversation_pane.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "window/qt/text_codec.h"

namespace vek::window::qt {
namespace {

constexpr int kCachedLines = 2000;

// Draws a conversation row: number, sender, time of arrival, then the message.
class ConversationDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    QStyle* style = plain.widget != nullptr ? plain.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);

    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor quiet = selected ? text : option.palette.color(QPalette::PlaceholderText);
    QRect rest = option.rect.adjusted(4, 0, -4, 0);
    const QFontMetrics metrics(option.font);
    const auto field = [&](const QString& value, int width, const QColor& color, bool bold) {
      QFont font = option.font;
      font.setBold(bold);
      painter->setFont(font);
      painter->setPen(color);
      const QRect box(rest.left(), rest.top(), width, rest.height());
      painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(font).elidedText(value, Qt::ElideRight, width));
      rest.setLeft(rest.left() + width + metrics.horizontalAdvance(' ') * 2);
    };
    field(index.data(kNumberRole).toString(), metrics.horizontalAdvance("000000"), quiet, false);
    field(index.data(kSenderRole).toString(), metrics.horizontalAdvance("NODE000000"), text, true);
    field(index.data(kArrivalRole).toString(), metrics.horizontalAdvance("0000-00-00 00:00:00"), quiet, false);
    field(index.data(kMessageRole).toString(), std::max(0, rest.width()), text, false);
    painter->restore();
  }
};

}  // namespace

// ----- ConversationModel -----

int ConversationModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

const ConversationLine& ConversationModel::Line(int row) const {
  auto found = lines_.find(row);
  if (found != lines_.end()) return *found;
  if (lines_.size() > kCachedLines) lines_.clear();
  ConversationLine line;
  try {
    line = form_.MessageLine(row + 1);
  } catch (const std::exception& error) {
    line.number = row + 1;
    line.text = std::string("(cannot be read: ") + error.what() + ")";
  }
  return *lines_.insert(row, std::move(line));
}

QVariant ConversationModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return QVariant();
  switch (role) {
    case Qt::DisplayRole: {
      const ConversationLine& line = Line(index.row());
      return QString::number(line.number) + "  " + FromBytes(line.sender) + "  " + FromBytes(line.arrival) + "  " +
             FromBytes(line.text);
    }
    case Qt::ToolTipRole:
      return FromBytes(Line(index.row()).text);
    case kNumberRole:
      return QString::number(Line(index.row()).number);
    case kSenderRole:
      return FromBytes(Line(index.row()).sender);
    case kArrivalRole:
      return FromBytes(Line(index.row()).arrival);
    case kMessageRole:
      return FromBytes(Line(index.row()).text);
    default:
      return QVariant();
  }
}

bool ConversationModel::Follow() {
  const std::string thread = form_.Threads.Text();
  // Before the load no thread is chosen and the board's place is unknown: nothing to read.
  const int rows = form_.Threads.ListIndex() < 0 ? 0 : form_.MSGList.Count();
  if (thread == thread_ && cleared_at_ == form_.MSGList.ClearedAt() && rows >= rows_) {
    if (rows == rows_) return false;
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
    return true;
  }
  beginResetModel();
  thread_ = thread;
  rows_ = rows;
  cleared_at_ = form_.MSGList.ClearedAt();
  lines_.clear();
  endResetModel();
  return true;
}

// ----- ConversationPane -----

ConversationPane::ConversationPane(QWidget* client, Window& form)
    : list(new RowList(client)), form_(form), model_(form) {
  list->setObjectName("Conversation");
  list->setModel(&model_);
  list->setItemDelegate(new ConversationDelegate(list));
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setToolTip("The thread's messages: number, sender, time of arrival; newest at the bottom");
}

void ConversationPane::Refresh(const ScreenScale& scale) {
  QScrollBar* scroll = list->verticalScrollBar();
  const bool at_bottom = scroll->value() >= scroll->maximum();
  const QString shown_thread = FromBytes(form_.Threads.Text());
  const bool other_thread = model_.rowCount() == 0 || thread_ != shown_thread;
  if (model_.Follow() && (at_bottom || other_thread)) list->scrollToBottom();
  thread_ = shown_thread;
  const int shown = form_.MSGList.ListIndex();
  if (shown >= 0 && list->currentIndex().row() != shown) list->setCurrentIndex(model_.index(shown));
  scale.Place(list, form_.Conversation);
}

void ConversationPane::Center(int32_t number) {
  list->scrollTo(model_.index(number - 1), QAbstractItemView::PositionAtCenter);
}

}  // namespace vek::window::qt
