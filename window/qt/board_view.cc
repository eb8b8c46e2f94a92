#include "window/qt/board_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFont>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QToolButton>
#include <cmath>

#include "window/qt/board_icon.h"
#include "window/qt/focus_ring.h"
#include "window/qt/text_codec.h"

namespace vek::window::qt {
namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr size_t kSearchLimit = 500;
constexpr int kCachedLines = 2000;

// The client area reports its size, which the form lays out in.
class ClientArea : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> on_resize;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (on_resize) on_resize();
  }
};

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

QString Mnemonic(const std::string& caption) {
  static const std::pair<const char*, const char*> marked[] = {
      {"Add", "&Add"},
      {"Clear databank", "&Clear databank"},
      {"Exit", "E&xit"},
      {"Threads:", "&Threads:"},
      {"Users:", "&Users:"},
      {"Current thread:", "Current t&hread:"},
      {"Message(s):", "&Message(s):"},
      {"Conversation:", "C&onversation:"},
  };
  for (const auto& [plain, with_mnemonic] : marked) {
    if (caption == plain) return with_mnemonic;
  }
  return FromBytes(caption);
}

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

// ----- MessageEdit -----

const char MessageEdit::kDisplayHint[] = "Double-click to write a reply";

MessageEdit::MessageEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // Tab moves on to Add instead of typing a tab into the message.
  setTabChangesFocus(true);
  setPlaceholderText("Write your message here. Ctrl+Enter sends it, Esc leaves without sending.");
  connect(this, &QPlainTextEdit::textChanged, this, [this] { MarkUnencodable(); });
}

void MessageEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  if (on_double_click) on_double_click();
}

void MessageEdit::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  if (!isReadOnly()) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.drawText(viewport()->rect().adjusted(4, 2, -4, -2), Qt::AlignRight | Qt::AlignBottom, kDisplayHint);
}

void MessageEdit::MarkUnencodable() {
  // Characters that would become "?" when sent are marked where they stand.
  QList<QTextEdit::ExtraSelection> marks;
  if (!isReadOnly()) {
    const QString text = toPlainText();
    for (int i = 0; i < text.size(); ++i) {
      uint point = text[i].unicode();
      int length = 1;
      if (text[i].isHighSurrogate() && i + 1 < text.size()) {
        point = QChar::surrogateToUcs4(text[i], text[i + 1]);
        length = 2;
      }
      if (!Encodable(point)) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(document());
        mark.cursor.setPosition(i);
        mark.cursor.setPosition(i + length, QTextCursor::KeepAnchor);
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(Qt::red);
        mark.format.setBackground(QColor(255, 220, 220));
        mark.format.setToolTip("Not in the board's code page: sent as \"?\"");
        marks.append(mark);
      }
      i += length - 1;
    }
  }
  setExtraSelections(marks);
}

// ----- BoardView -----

BoardView::BoardView(Window& form, FontWarmUp* fonts)
    : form_(form),
      dots_per_inch_(screen() != nullptr ? screen()->logicalDotsPerInch() : 96.0),
      conversation_model_(form) {
  guard_.Run("Load", [this] { form_.Load(); });
  if (fonts != nullptr) fonts->Wait();
  Build();
  arrivals_seen_ = form_.Arrivals();
  WriteProbe();
  if (form_.Unloaded()) close();
}

void BoardView::Build() {
  // The controls' design sizes are made for an 8-point dialog font.
  QFont design_font = font();
  design_font.setPointSize(8);
  setFont(design_font);
  auto* client = new ClientArea(this);
  client_ = client;
  setCentralWidget(client);
  setWindowIcon(BoardIcon());
  ask = [this](const QString& question) {
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };

  // A row above the client area: the find box and the notices switch. (A tool bar
  // would bring its layout, handle and extension button, for two controls.)
  auto* tools = new QWidget(this);
  tools->setObjectName("Tools");
  auto* tools_row = new QHBoxLayout(tools);
  tools_row->setContentsMargins(4, 2, 4, 2);
  find_ = new QLineEdit(tools);
  find_->setObjectName("Find");
  find_->setPlaceholderText("Find in all threads (Ctrl+F), then Enter");
  // The clear button shows only over text; its icon is looked up when there is some.
  connect(find_, &QLineEdit::textChanged, this, [this] { find_->setClearButtonEnabled(true); });
  find_->setMaximumWidth(Pixels(5000));
  tools_row->addWidget(find_, 1);
  notices_ = new QAction("&Notices", this);
  notices_->setObjectName("Notices");
  notices_->setCheckable(true);
  notices_->setToolTip("Announce a message that arrives while the board is not the active window");
  auto* notices_button = new QToolButton(tools);
  notices_button->setDefaultAction(notices_);
  tools_row->addWidget(notices_button);
  tools_row->addStretch(0);
  setMenuWidget(tools);

  label1_ = new QLabel(client);
  label2_ = new QLabel(client);
  label3_ = new QLabel(client);
  label4_ = new QLabel(client);
  label5_ = new QLabel(client);
  threads_ = new ListBoxWidget(client);
  id_list_ = new ListBoxWidget(client);
  thread_ = new QLineEdit(client);
  conversation_ = new RowList(client);
  msg_list_ = new ListBoxWidget(client);
  msg_ = new MessageEdit(client);
  add_ = new QPushButton(client);
  clear_db_ = new QPushButton(client);
  exit_now_ = new QPushButton(client);
  error_line_ = new QLabel(this);
  status_ = new QLabel(this);
  queue_ = new QLabel(this);
  identity_ = new QLabel(this);
  parse_ = new QTimer(this);

  label1_->setObjectName("Label1");
  label2_->setObjectName("Label2");
  label3_->setObjectName("Label3");
  label4_->setObjectName("Label4");
  label5_->setObjectName("Label5");
  threads_->setObjectName("Threads");
  id_list_->setObjectName("IDList");
  thread_->setObjectName("Thread");
  conversation_->setObjectName("Conversation");
  msg_list_->setObjectName("MSGList");
  msg_->setObjectName("MSG");
  add_->setObjectName("Add");
  clear_db_->setObjectName("ClearDB");
  exit_now_->setObjectName("ExitNow");
  error_line_->setObjectName("ErrorLine");
  status_->setObjectName("StatusText");
  queue_->setObjectName("QueueState");
  identity_->setObjectName("LocalID");
  parse_->setObjectName("Parse");

  label1_->setBuddy(threads_);
  label2_->setBuddy(id_list_);
  label3_->setBuddy(thread_);
  label4_->setBuddy(msg_list_);
  label5_->setBuddy(conversation_);

  threads_->setSelectionMode(QAbstractItemView::SingleSelection);
  msg_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  id_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  threads_->setItemDelegate(new MarkDelegate(threads_));
  id_list_->setItemDelegate(new MarkDelegate(id_list_));
  threads_->model().badge = true;
  threads_->model().mark = [this](int row) {
    const int32_t unread = row < form_.Threads.Count() ? form_.UnreadCount(row) : 0;
    return unread > 0 ? QString::number(unread) : QString();
  };
  id_list_->model().mark = [this](int row) {
    switch (form_.UserPresence(row)) {
      case Presence::kSelf:
        return QString("this node");
      case Presence::kRunning:
        return QString("running");
      case Presence::kStopped:
        return QString("not running");
      case Presence::kUnknown:
        break;
    }
    return QString();
  };
  conversation_->setModel(&conversation_model_);
  conversation_->setItemDelegate(new ConversationDelegate(conversation_));
  conversation_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  conversation_->setSelectionMode(QAbstractItemView::SingleSelection);

  msg_->setToolTip(FromBytes(form_.MSG.tooltip));
  thread_->setPlaceholderText("Thread of your post (a new name starts a new thread)");
  thread_->setToolTip("The thread your post goes to; type a new name to start a new thread");
  threads_->setToolTip("Threads; a number at the right counts the messages you have not seen");
  id_list_->setToolTip("Users who receive your post (Ctrl-click, Shift-click); double-click selects all");
  conversation_->setToolTip("The thread's messages: number, sender, time of arrival; newest at the bottom");
  msg_list_->setToolTip("The thread's message numbers; choose one to show it in the message box");
  add_->setToolTip("Send the message to the selected users and to this board (Ctrl+Enter)");
  clear_db_->setToolTip("Remove every message of every thread from the board databank (asks first)");
  exit_now_->setToolTip("Close the board");

  new FocusRing(client);
  QWidget* order[] = {threads_, id_list_, thread_, conversation_, msg_list_, msg_, add_, clear_db_, exit_now_};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  QPalette error_colours = error_line_->palette();
  error_colours.setColor(QPalette::WindowText, QColor(0xb0, 0, 0));
  error_line_->setPalette(error_colours);
  statusBar()->addWidget(error_line_, 0);
  statusBar()->addWidget(status_, 1);
  statusBar()->addPermanentWidget(queue_);
  statusBar()->addPermanentWidget(identity_);
  statusBar()->setSizeGripEnabled(true);

  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(BoardIcon(), this);
    tray_->setToolTip("Brevant");
    tray_->show();
  }

  threads_->on_click = [this] {
    if (!MayLeaveDraft()) return Refresh();
    Handle("Threads", [this] {
      if (threads_->currentRow() >= 0) form_.Threads.Select(threads_->currentRow());
      form_.ThreadsClick();
    });
  };
  msg_list_->on_click = [this] {
    if (!MayLeaveDraft()) return Refresh();
    Handle("MSGList", [this] {
      if (msg_list_->currentRow() >= 0) form_.MSGList.Select(msg_list_->currentRow());
      form_.MSGListClick();
    });
  };
  connect(conversation_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (!MayLeaveDraft()) return Refresh();
    Handle("Conversation", [this, row = index.row()] {
      form_.MSGList.Select(row);
      form_.MSGListClick();
    });
  });
  id_list_->on_double_click = [this] { Handle("IDList", [this] { form_.IDListDblClick(); }); };
  // A double-click in a draft selects a word; only a shown message turns into a draft.
  msg_->on_double_click = [this] {
    if (msg_->isReadOnly()) Handle("MSG", [this] { form_.MSGDblClick(); });
  };
  id_list_->on_selection_changed = [this] {
    if (refreshing_) return;
    for (int i = 0; i < id_list_->count() && i < form_.IDList.Count(); ++i) {
      form_.IDList.SetSelected(i, id_list_->IsRowSelected(i));
    }
  };
  connect(thread_, &QLineEdit::textEdited, this, [this](const QString& text) {
    form_.Thread.text = ToBytes(text);
    if (!refreshing_) form_.DraftChanged();
    add_->setEnabled(form_.Add.enabled);
  });
  connect(msg_, &QPlainTextEdit::textChanged, this, [this] {
    if (refreshing_) return;
    form_.MSG.text = ToBoxText(msg_->toPlainText());
    form_.DraftChanged();
    add_->setEnabled(form_.Add.enabled);
  });
  connect(add_, &QPushButton::clicked, this, [this] { AddClicked(); });
  connect(clear_db_, &QPushButton::clicked, this, [this] { ClearClicked(); });
  connect(exit_now_, &QPushButton::clicked, this, [this] {
    if (MayLeaveDraft()) Handle("ExitNow", [this] { form_.ExitNowClick(); });
  });
  connect(parse_, &QTimer::timeout, this, [this] { Tick(); });
  connect(find_, &QLineEdit::returnPressed, this, [this] { Find(); });
  connect(notices_, &QAction::toggled, this, [this](bool on) {
    if (!refreshing_) Handle("Notices", [this, on] { form_.SetNotices(on); });
  });

  for (const char* keys : {"Ctrl+Return", "Ctrl+Enter"}) {
    connect(new QShortcut(QKeySequence(keys), this), &QShortcut::activated, this, [this] {
      if (form_.Add.enabled) AddClicked();
    });
  }
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
    find_->setFocus(Qt::ShortcutFocusReason);
    find_->selectAll();
  });
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
    if (form_.MSG.locked) return;
    if (MayLeaveDraft()) Handle("MSG", [this] { form_.LeavePostMode(); });
  });

  client->on_resize = [this] { LayOut(); };
  client->setMinimumSize(Pixels(Window::kMinimumWidth), Pixels(Window::kMinimumHeight));
  probe_path_ = qEnvironmentVariable("BREVANT_PROBE");

  Refresh();
  resize(Pixels(form_.Client.width),
         Pixels(form_.Client.height) + statusBar()->sizeHint().height() + tools->sizeHint().height());
}

QString BoardView::ErrorLine() const { return error_line_->text(); }

int BoardView::Pixels(int32_t twips) const {
  return static_cast<int>(std::lround(twips * dots_per_inch_ / kTwipsPerInch));
}

int32_t BoardView::Twips(int pixels) const {
  return static_cast<int32_t>(std::lround(pixels * kTwipsPerInch / dots_per_inch_));
}

void BoardView::Handle(const std::string& event, const std::function<void()>& handler) {
  guard_.Run(event, handler);
  Refresh();
  if (form_.Unloaded() && !closing_) close();
}

void BoardView::LayOut() {
  Handle("Resize", [this] { form_.Resize(Twips(client_->width()), Twips(client_->height())); });
}

bool BoardView::MayLeaveDraft() {
  return !form_.DraftAtRisk() || ask("Discard the message you are writing?");
}

void BoardView::AddClicked() {
  const int lost = UnencodableCount(msg_->toPlainText()) + UnencodableCount(thread_->text());
  if (lost > 0 &&
      !ask(QString("%1 character(s) of your post are not in the board's code page (Windows-1252) and "
                   "would be sent as \"?\". Send anyway?")
               .arg(lost))) {
    return;
  }
  Handle("Add", [this] { form_.AddClick(); });
}

void BoardView::ClearClicked() {
  QString question;
  Handle("ClearDB", [&] { question = FromBytes(form_.ClearQuestion()); });
  if (question.isEmpty() || !ask(question)) return;
  Handle("ClearDB", [this] { form_.ClearDBClick(); });
}

void BoardView::Find() {
  std::vector<SearchHit> hits;
  const std::string text = ToBytes(find_->text());
  Handle("Find", [&] { hits = form_.Search(text, kSearchLimit); });
  QListWidget* results = FoundList();
  results->clear();
  for (const SearchHit& hit : hits) {
    auto* item = new QListWidgetItem(FromBytes(hit.thread) + " " + QString::number(hit.number) + ": " +
                                     FromBytes(hit.message));
    item->setData(Qt::UserRole, FromBytes(hit.thread));
    item->setData(Qt::UserRole + 1, hit.number);
    item->setToolTip(FromBytes(hit.message));
    results->addItem(item);
  }
  if (hits.empty()) results->addItem("Nothing found");
  if (hits.size() >= kSearchLimit) results->addItem(QString("Only the first %1 shown").arg(kSearchLimit));
  results_dock_->show();
}

QListWidget* BoardView::FoundList() {
  if (results_ != nullptr) return results_;
  results_dock_ = new QDockWidget("Found", this);
  results_dock_->setObjectName("FoundDock");
  results_dock_->setFeatures(QDockWidget::DockWidgetClosable);
  results_ = new QListWidget(results_dock_);
  results_->setObjectName("Found");
  results_dock_->setWidget(results_);
  addDockWidget(Qt::RightDockWidgetArea, results_dock_);
  connect(results_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { ShowHit(item); });
  connect(results_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ShowHit(item); });
  return results_;
}

void BoardView::ShowHit(QListWidgetItem* item) {
  if (item == nullptr || !item->data(Qt::UserRole + 1).isValid() || !MayLeaveDraft()) return;
  const std::string thread = ToBytes(item->data(Qt::UserRole).toString());
  const int32_t number = item->data(Qt::UserRole + 1).toInt();
  Handle("Find", [&] {
    for (int i = 0; i < form_.Threads.Count(); ++i) {
      if (form_.Threads.Item(i) == thread) return form_.ShowMessage(i, number);
    }
  });
  conversation_->scrollTo(conversation_model_.index(number - 1), QAbstractItemView::PositionAtCenter);
}

void BoardView::Tick() {
  Handle("Parse", [this] { form_.Tick(); });
  const int64_t arrived = form_.Arrivals() - arrivals_seen_;
  arrivals_seen_ = form_.Arrivals();
  if (arrived > 0) Notice(arrived);
  WriteProbe();
}

void BoardView::Notice(int64_t arrived) {
  if (!form_.Notices() || isActiveWindow()) return;
  QApplication::alert(this);
  if (tray_ != nullptr) {
    tray_->showMessage(windowTitle(), QString("%1 new message(s)").arg(arrived), QSystemTrayIcon::Information);
  }
}

void BoardView::Place(QWidget* widget, const Control& control) {
  widget->setGeometry(Pixels(control.Left()), Pixels(control.Top()), Pixels(control.Width()),
                      Pixels(control.Height()));
}

void BoardView::Refresh() {
  refreshing_ = true;
  setWindowTitle(FromBytes(form_.Caption));

  const std::pair<QLabel*, const Label*> labels[] = {{label1_, &form_.Label1},
                                                      {label2_, &form_.Label2},
                                                      {label3_, &form_.Label3},
                                                      {label4_, &form_.Label4},
                                                      {label5_, &form_.Label5}};
  for (const auto& [widget, label] : labels) {
    const QString text = Mnemonic(label->caption);
    if (widget->text() != text) {
      widget->setText(text);
      widget->adjustSize();  // a label sizes to its text; measuring it lays the text out
    }
    widget->move(Pixels(label->Left()), Pixels(label->Top()));
  }

  threads_->Mirror(form_.Threads);
  threads_->model().MarksChanged();
  id_list_->Mirror(form_.IDList);
  id_list_->model().MarksChanged();
  msg_list_->Mirror(form_.MSGList);
  Place(threads_, form_.Threads);
  Place(id_list_, form_.IDList);
  Place(msg_list_, form_.MSGList);

  // New messages keep the user's place: the view follows them only from the bottom.
  QScrollBar* scroll = conversation_->verticalScrollBar();
  const bool at_bottom = scroll->value() >= scroll->maximum();
  const std::string shown_thread = form_.Threads.Text();
  const bool other_thread = conversation_model_.rowCount() == 0 || conversation_->property("thread").toString() !=
                                                                        FromBytes(shown_thread);
  if (conversation_model_.Follow() && (at_bottom || other_thread)) conversation_->scrollToBottom();
  conversation_->setProperty("thread", FromBytes(shown_thread));
  const int shown = form_.MSGList.ListIndex();
  if (shown >= 0 && conversation_->currentIndex().row() != shown) {
    conversation_->setCurrentIndex(conversation_model_.index(shown));
  }
  Place(conversation_, form_.Conversation);

  if (ToBytes(thread_->text()) != form_.Thread.text) thread_->setText(FromBytes(form_.Thread.text));
  Place(thread_, form_.Thread);
  if (ToBoxText(msg_->toPlainText()) != form_.MSG.text) msg_->setPlainText(FromBoxText(form_.MSG.text));
  msg_->setReadOnly(form_.MSG.locked);
  Place(msg_, form_.MSG);

  const std::pair<QPushButton*, const Button*> buttons[] = {
      {add_, &form_.Add}, {clear_db_, &form_.ClearDB}, {exit_now_, &form_.ExitNow}};
  for (const auto& [widget, button] : buttons) {
    widget->setText(Mnemonic(button->caption));
    widget->setEnabled(button->enabled);
    Place(widget, *button);
  }

  // The view keeps ticking while it exists; the form says when ticks stop.
  parse_->setInterval(form_.Parse.interval);
  if (form_.Parse.enabled && !parse_->isActive()) parse_->start();
  if (!form_.Parse.enabled) parse_->stop();

  notices_->setChecked(form_.Notices());
  error_line_->setText(FromBytes(guard_.ErrorLine()));
  error_line_->setVisible(!guard_.ErrorLine().empty());
  status_->setText(FromBytes(form_.StatusText));
  identity_->setText(FromBytes(form_.IdentityText()));
  try {
    queue_->setText(FromBytes(form_.QueueText()));
  } catch (const std::exception& error) {
    queue_->setText(QString("Queue state unknown: ") + error.what());
  }
  refreshing_ = false;
}

void BoardView::closeEvent(QCloseEvent* event) {
  // Closing from the window's frame asks for a draft like Exit; a close asked for by a
  // stop signal or the program does not.
  if (!closing_ && event->spontaneous() && !form_.Unloaded() && !MayLeaveDraft()) {
    event->ignore();
    return;
  }
  closing_ = true;
  guard_.Run("Unload", [this] { form_.Unload(); });
  parse_->stop();
  event->accept();
}

void BoardView::WriteProbe() {
  // A description of the widgets for programs that check the board without a picture:
  // one line per named widget, and the rows of the short lists with their marks.
  if (probe_path_.isEmpty()) return;
  QString text = QString("Window %1 visible=%2\n").arg(windowTitle()).arg(isVisible());
  for (QWidget* widget : findChildren<QWidget*>()) {
    if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_")) continue;
    text += QString("%1 %2 visible=%3 enabled=%4")
                .arg(widget->metaObject()->className(), widget->objectName())
                .arg(widget->isVisible())
                .arg(widget->isEnabled());
    if (auto* label = qobject_cast<QLabel*>(widget)) text += " text=" + label->text();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) text += " text=" + line->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) text += " text=" + button->text();
    if (auto* list = qobject_cast<QAbstractItemView*>(widget)) {
      const QAbstractItemModel* model = list->model();
      text += QString(" rows=%1").arg(model->rowCount());
      text += "\n";
      const int rows = model->rowCount();
      for (int row = std::max(0, rows - 50); row < rows; ++row) {
        const QModelIndex index = model->index(row, 0);
        text += QString("  row %1: %2").arg(row).arg(index.data().toString());
        const QString mark = index.data(kMarkRole).toString();
        if (!mark.isEmpty()) text += " | mark=" + mark;
        text += "\n";
      }
      continue;
    }
    text += "\n";
  }
  QSaveFile file(probe_path_);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(text.toUtf8());
    file.commit();
  }
}

}  // namespace vek::window::qt
