#include "window/qt/search_pane.h"

#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "window/qt/text_codec.h"
#include "window/qt/wrapped_text.h"

namespace vek::window::qt {
namespace {

constexpr int kThreadRole = Qt::UserRole;
constexpr int kNumberRole = Qt::UserRole + 1;
constexpr int kMessageRole = Qt::UserRole + 2;
constexpr int kPad = 3;
// The found list is wide enough for this many characters of a message on a line.
constexpr int kReadableCharacters = 40;

// A message found: its thread and number on a line, then its whole text wrapped, the
// text searched for marked in it.
class HitDelegate : public QStyledItemDelegate {
 public:
  HitDelegate(QObject* parent, const QString& text) : QStyledItemDelegate(parent), text_(text) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString message = index.data(kMessageRole).toString();
    const int width = TextWidth(option);
    return QSize(width, 2 * kPad + QFontMetrics(option.font).height() +
                            WrappedText(message, option.font, width).Height());
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const bool chosen = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(option.rect, palette.color(chosen ? QPalette::Highlight : QPalette::Base));
    const QColor text = palette.color(chosen ? QPalette::HighlightedText : QPalette::Text);
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(text);
    const int left = option.rect.left() + kPad;
    const int top = option.rect.top() + kPad;
    const int line = QFontMetrics(option.font).height();
    painter->drawText(QRect(left, top, TextWidth(option), line), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(kThreadRole).toString() + "  #" + index.data(kNumberRole).toString());
    painter->setFont(option.font);
    const QString message = index.data(kMessageRole).toString();
    WrappedText(message, option.font, TextWidth(option), MatchMarks(message, text_, palette, chosen))
        .Draw(painter, QPoint(left, top + line));
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(text, 1, Qt::DotLine));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }

 private:
  // The list's width, which a row's height follows.
  static int TextWidth(const QStyleOptionViewItem& option) {
    const auto* list = qobject_cast<const QAbstractItemView*>(option.widget);
    return std::max(1, (list != nullptr ? list->viewport()->width() : option.rect.width()) - 2 * kPad);
  }

  const QString& text_;
};

}  // namespace

void FindBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && on_down && on_down()) return;
  QLineEdit::keyPressEvent(event);
}

SearchPane::SearchPane(QMainWindow* window, QWidget* tools) : find(new FindBox(tools)), window_(window) {
  find->setObjectName("Find");
  find->setPlaceholderText("Find in all threads (Ctrl+F), then Enter");
  find->setAccessibleName("Find in all threads");
  find->setToolTip(
      "Find a text in the messages of every thread: type it and press Enter (Ctrl+F); Down goes to the messages "
      "found");
  // The clear button shows only over text; its icon is looked up when there is some.
  QObject::connect(find, &QLineEdit::textChanged, find, [this](const QString& text) {
    find->setClearButtonEnabled(true);
    if (text.isEmpty() && on_cleared) on_cleared();
  });
  QObject::connect(find, &QLineEdit::returnPressed, find, [this] {
    if (on_search) on_search(ToBytes(find->text()));
  });
  QObject::connect(new QShortcut(QKeySequence::Find, window), &QShortcut::activated, find, [this] {
    find->setFocus(Qt::ShortcutFocusReason);
    find->selectAll();
  });
  find->on_down = [this] { return EnterFound(); };
}

void SearchPane::Show(const QString& text, const std::vector<SearchHit>& hits) {
  QListWidget* found = FoundList();
  text_ = text;
  found->clear();
  for (const SearchHit& hit : hits) {
    const QString message = FromBytes(hit.message);
    auto* item = new QListWidgetItem(FromBytes(hit.thread) + " " + QString::number(hit.number) + ": " + message);
    item->setData(kThreadRole, FromBytes(hit.thread));
    item->setData(kNumberRole, hit.number);
    item->setData(kMessageRole, message);
    item->setToolTip(message);
    found->addItem(item);
  }
  QString count = "Nothing found";
  if (hits.size() >= kLimit) {
    count = QString("The first %1 messages found").arg(hits.size());
  } else if (!hits.empty()) {
    count = hits.size() == 1 ? QString("1 message found") : QString("%1 messages found").arg(hits.size());
  }
  count_->setText(count);
  dock_->show();
}

QListWidget* SearchPane::FoundList() {
  if (found_ != nullptr) return found_;
  dock_ = new QDockWidget("Found", window_);
  dock_->setObjectName("FoundDock");
  dock_->setFeatures(QDockWidget::DockWidgetClosable);
  auto* area = new QWidget(dock_);
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  count_ = new QLabel(area);
  count_->setObjectName("FoundCount");
  count_->setAccessibleName("Messages found");
  count_->setToolTip("How many messages hold the text searched for");
  found_ = new QListWidget(area);
  found_->setObjectName("Found");
  found_->setAccessibleName("Messages found");
  found_->setToolTip("Messages that hold the text searched for; click one, or Enter, to show it");
  found_->setItemDelegate(new HitDelegate(found_, text_));
  found_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  found_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  found_->setResizeMode(QListView::Adjust);
  found_->setMinimumWidth(found_->fontMetrics().averageCharWidth() * kReadableCharacters);
  column->addWidget(count_);
  column->addWidget(found_);
  dock_->setWidget(area);
  window_->addDockWidget(Qt::RightDockWidgetArea, dock_);
  // A third of the window, and never less than the list's readable width.
  window_->resizeDocks({dock_}, {std::max(found_->minimumWidth(), window_->width() / 3)}, Qt::Horizontal);
  QObject::connect(found_, &QListWidget::itemActivated, found_, [this](QListWidgetItem* item) { Choose(item); });
  QObject::connect(found_, &QListWidget::itemClicked, found_, [this](QListWidgetItem* item) { Choose(item); });
  return found_;
}

bool SearchPane::EnterFound() {
  if (found_ == nullptr || !dock_->isVisible() || found_->count() == 0) return false;
  if (found_->currentRow() < 0) found_->setCurrentRow(0);
  found_->setFocus(Qt::OtherFocusReason);
  return true;
}

void SearchPane::Choose(QListWidgetItem* item) {
  if (item == nullptr || !item->data(kNumberRole).isValid() || !on_chosen) return;
  on_chosen(ToBytes(item->data(kThreadRole).toString()), item->data(kNumberRole).toInt());
}

}  // namespace vek::window::qt
