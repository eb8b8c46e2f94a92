#include "window/qt/conversation_pane.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "window/qt/text_codec.h"
#include "window/qt/wrapped_text.h"

namespace vek::window::qt {
namespace {

constexpr int kCachedLines = 2000;
constexpr int kPad = 4;
constexpr int kOwnBar = 3;  // the accent at the left of the user's own posts

// Draws a message as a reader sees it: a line for a new day and the "New messages"
// divider where they fall, then the sender with the time and number, and the whole text
// wrapped below. The user's own posts stand apart with a tint and an accent.
class ConversationDelegate : public QStyledItemDelegate {
 public:
  // `found` is the text searched for last, marked wherever it stands.
  ConversationDelegate(QObject* parent, const QString& found) : QStyledItemDelegate(parent), found_(found) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QFontMetrics metrics(option.font);
    int height = kPad + metrics.height() + WrappedText(index.data(kMessageRole).toString(), option.font,
                                                       BodyWidth(option.rect.width())).Height() + kPad;
    if (!index.data(kDayRole).toString().isEmpty()) height += metrics.height() + kPad;
    if (index.data(kNewRole).toBool()) height += metrics.height() + kPad;
    return QSize(option.rect.width(), height);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const QFontMetrics metrics(option.font);
    const QPalette& palette = option.palette;
    const QColor quiet = palette.color(QPalette::PlaceholderText);
    QRect rest = option.rect;
    const QString day = index.data(kDayRole).toString();
    if (!day.isEmpty()) {
      Divider(painter, QRect(rest.left(), rest.top(), rest.width(), metrics.height() + kPad), day, quiet, false);
      rest.setTop(rest.top() + metrics.height() + kPad);
    }
    if (index.data(kNewRole).toBool()) {
      Divider(painter, QRect(rest.left(), rest.top(), rest.width(), metrics.height() + kPad), "New messages",
              palette.color(QPalette::Highlight), true);
      rest.setTop(rest.top() + metrics.height() + kPad);
    }
    const bool selected = option.state & QStyle::State_Selected;
    const bool own = index.data(kOwnRole).toBool();
    QColor ground = palette.color(QPalette::Base);
    if (own) {
      ground = palette.color(QPalette::Highlight);
      ground.setAlpha(40);
    }
    if (selected) ground = palette.color(QPalette::Highlight);
    painter->fillRect(rest, ground);
    if (own) painter->fillRect(QRect(rest.left(), rest.top(), kOwnBar, rest.height()), palette.color(QPalette::Highlight));
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(option);
      focus.rect = rest;
      QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor detail = selected ? text : quiet;
    const int left = rest.left() + kPad + kOwnBar + kPad;
    const int width = BodyWidth(option.rect.width());
    int y = rest.top() + kPad;

    // The header: sender (bold), time, and the message's number at the right.
    QFont bold = option.font;
    bold.setBold(true);
    const QString number = "#" + index.data(kNumberRole).toString();
    const int number_width = metrics.horizontalAdvance(number);
    QString sender = index.data(kSenderRole).toString();
    if (own) sender += " (you)";
    const QFontMetrics bold_metrics(bold);
    sender = bold_metrics.elidedText(sender, Qt::ElideRight, std::max(0, width / 2));
    painter->setFont(bold);
    painter->setPen(text);
    painter->drawText(QRect(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, sender);
    const int time_left = left + bold_metrics.horizontalAdvance(sender) + (sender.isEmpty() ? 0 : 2 * kPad);
    painter->setFont(option.font);
    painter->setPen(detail);
    painter->drawText(QRect(time_left, y, std::max(0, left + width - number_width - time_left), metrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(kTimeRole).toString());
    painter->drawText(QRect(left, y, width, metrics.height()), Qt::AlignRight | Qt::AlignVCenter, number);
    y += metrics.height();

    painter->setPen(text);
    const QString message = index.data(kMessageRole).toString();
    WrappedText(message, option.font, width, MatchMarks(message, found_, palette, selected))
        .Draw(painter, QPoint(left, y));
    painter->restore();
  }

 private:
  const QString& found_;

  static int BodyWidth(int row_width) { return std::max(1, row_width - 3 * kPad - kOwnBar); }

  // A centred caption between two rules.
  static void Divider(QPainter* painter, const QRect& box, const QString& caption, const QColor& color, bool bold) {
    QFont font = painter->font();
    font.setBold(bold);
    painter->setFont(font);
    painter->setPen(color);
    const int caption_width = QFontMetrics(font).horizontalAdvance(caption) + 4 * kPad;
    const int middle = box.center().y();
    const int caption_left = box.center().x() - caption_width / 2;
    painter->drawLine(box.left() + kPad, middle, caption_left, middle);
    painter->drawLine(caption_left + caption_width, middle, box.right() - kPad, middle);
    painter->drawText(box, Qt::AlignCenter, caption);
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
    case kTimeRole:
      return FromBytes(Line(index.row()).time);
    case kDayRole:
      return FromBytes(Line(index.row()).day);
    case kOwnRole:
      return Line(index.row()).own;
    case kNewRole:
      return index.row() + 1 == form_.FirstNewMessage();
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
    : list(new ThreadList(client)),
      latest(new QToolButton(list)),
      reply(new QAction("&Reply", list)),
      form_(form),
      model_(form) {
  list->setObjectName("Conversation");
  list->setModel(&model_);
  list->setItemDelegate(new ConversationDelegate(list, found_));
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setToolTip(
      "The thread's messages, oldest at the top; choose one to show it in the message box, double-click it to "
      "reply");
  list->setAccessibleName("Conversation");
  reply->setObjectName("Reply");
  reply->setShortcut(QKeySequence("Ctrl+R"));
  reply->setShortcutContext(Qt::WidgetShortcut);
  reply->setToolTip("Write a reply to the sender of the chosen message (Ctrl+R, or double-click it)");
  list->addAction(reply);
  list->setContextMenuPolicy(Qt::ActionsContextMenu);
  latest->setObjectName("Latest");
  latest->setToolTip("Go to the newest message");
  latest->setAccessibleName("Go to the newest message");
  latest->hide();
  QObject::connect(latest, &QToolButton::clicked, list, [this] {
    list->scrollToBottom();
    ShowLatest();
  });
  QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, list, [this] { ShowLatest(); });
}

void ConversationPane::Refresh(const ScreenScale& scale) {
  const bool at_bottom = list->AtBottom();
  const int rows = model_.rowCount();
  const QString shown_thread = FromBytes(form_.Threads.Text());
  const bool other_thread = rows == 0 || thread_ != shown_thread;
  scale.Place(list, form_.Conversation);
  if (model_.Follow()) {
    if (at_bottom || other_thread) {
      below_ = 0;
      list->scrollToBottom();
    } else {
      below_ += std::max(0, model_.rowCount() - rows);
    }
  }
  thread_ = shown_thread;
  const int shown = form_.MSGList.ListIndex();
  if (shown >= 0 && list->currentIndex().row() != shown) list->setCurrentIndex(model_.index(shown));
  ShowLatest();
}

void ConversationPane::ShowLatest() {
  if (list->AtBottom()) below_ = 0;
  latest->setText(below_ > 0 ? QString("\u2193 %1 new").arg(below_) : QString("\u2193 Latest"));
  latest->adjustSize();
  const QRect room = list->viewport()->geometry();
  latest->move(room.right() - latest->width() - 8, room.bottom() - latest->height() - 8);
  latest->setVisible(!list->AtBottom());
}

void ConversationPane::MarkFound(const QString& text) {
  if (text == found_) return;
  found_ = text;
  list->viewport()->update();
}

void ConversationPane::Center(int32_t number) {
  list->scrollTo(model_.index(number - 1), QAbstractItemView::PositionAtCenter);
}

}  // namespace vek::window::qt
