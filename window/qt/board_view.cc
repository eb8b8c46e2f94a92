/*
 * Acts as the Qt main window over a Window form. Each user event is passed to the form through
 * Handle, which runs it under guard_, then Refresh copies the form's captions, lists, buttons and
 * timer back into the widgets, and the view closes once the form has unloaded. Form ticks come
 * from the parse timer, from the watch on the incoming queue file, and from the single-shot
 * catch_up_ timer while the form is behind; each tick may also raise a notice. A change in the
 * screen's dots per inch rebuilds scale_, and a resize of the client area passes its size to
 * form_.Resize in twips.
 */
#include "window/qt/board_view.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QWindow>

#include "file/interface_path.h"
#include "platform/env.h"
#include "platform/text.h"
#include "window/qt/board_icon.h"
#include "window/qt/focus_ring.h"
#include "window/qt/setup_dialog.h"
#include "window/qt/text_codec.h"
#include "window/qt/widget_probe.h"

namespace vek::window::qt {
namespace {

// The client area reports its size, which the form lays out in.
class ClientArea : public QWidget {
 public:
  using QWidget::QWidget;
  // Set by BuildClient to LayOut; until then a resize only does the base work.
  std::function<void()> on_resize;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (on_resize) on_resize();
  }
};

// Known captions get an ampersand before their Alt-key letter, so "Exit" becomes "E&xit" and Alt+X
// presses it; any other caption is only converted with FromBytes.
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

BoardView::BoardView(Window& form, FontWarmUp* fonts)
    : form_(form),
      queue_watch_(this, ChangeWatch::Kind::kFile, [this] { Tick(); }),
      users_watch_(this, ChangeWatch::Kind::kFolder,
                   [this] { Handle("Users", [this] { form_.UsersChanged(); }); }),
      scale_(screen() != nullptr ? screen()->logicalDotsPerInch() : 96.0),
      dots_per_inch_(screen() != nullptr ? screen()->logicalDotsPerInch() : 96.0) {
  // Load runs before any widget exists, so BuildClient and the first Refresh read the form's
  // loaded captions, sizes and lists.
  guard_.Run("Load", [this] { form_.Load(); });
  if (fonts != nullptr) fonts->Wait();
  // The controls' design sizes are made for an 8-point dialog font.
  QFont design_font = font();
  design_font.setPointSize(8);
  setFont(design_font);
  setWindowIcon(BoardIcon());
  // Setup and yes/no questions go through these replaceable callables; the default question box
  // starts on No.
  run_setup = [](SetupDialog& dialog) { return dialog.exec(); };
  ask = [this](const QString& question) {
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  QWidget* tools = BuildTools();
  BuildClient();
  ConnectLists();
  ConnectWriting();
  ConnectCommands();
  probe_path_ = qEnvironmentVariable("BREVANT_PROBE");
  Refresh();
  // Client holds only the client area's design size, so the heights of the status bar and the tool
  // row are added to it.
  resize(scale_.Pixels(form_.Client.width),
         scale_.Pixels(form_.Client.height) + statusBar()->sizeHint().height() + tools->sizeHint().height());
  // Starting from the current count means messages already stored at start raise no notice.
  arrivals_seen_ = form_.Arrivals();
  FollowChanges();
  WriteWidgetProbe(*this, probe_path_);
  // A Load that left the form unloaded closes the view before it is ever shown.
  if (form_.Unloaded()) close();
}

void BoardView::FollowChanges() {
  // An unset interface file gives an empty path. FollowChanges is called again after each tick, so
  // a changed location is followed.
  queue_watch_.Follow(Trim(form_.InterfaceFile).empty() ? "" : file::ResolveInterfacePath(form_.InterfaceFile));
  users_watch_.Follow(form_.ClusterNodesDir);
}

BoardView::~BoardView() {
  // The widgets go first: their signals reach the areas, which go with the members.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QWidget* BoardView::BuildTools() {
  // (A tool bar would bring its layout, handle and extension button, for two controls.)
  auto* tools = new QWidget(this);
  tools->setObjectName("Tools");
  auto* row = new QHBoxLayout(tools);
  row->setContentsMargins(4, 2, 4, 2);
  search_ = std::make_unique<SearchPane>(this, tools);
  search_->find->setMaximumWidth(scale_.Pixels(5000));
  // A stretch factor of 1 together with the large maximum width lets the search box take the tool
  // row's spare width.
  row->addWidget(search_->find, 1);
  notices_ = std::make_unique<Notices>(this, tools, row);
  row->addStretch(0);
  setMenuWidget(tools);
  return tools;
}

void BoardView::BuildClient() {
  auto* client = new ClientArea(this);
  client_ = client;
  setCentralWidget(client);
  // Labels are numbered from 1 to match the form's Label1 to Label5, which RefreshLabels reads in
  // the same order.
  for (size_t i = 0; i < labels_.size(); ++i) {
    labels_[i] = new QLabel(client);
    labels_[i]->setObjectName(QString("Label%1").arg(i + 1));
  }
  lists_ = std::make_unique<BoardLists>(client, form_);
  writing_ = std::make_unique<WritingPane>(client, form_);
  conversation_ = std::make_unique<ConversationPane>(client, form_);
  add_ = new QPushButton(client);
  clear_db_ = new QPushButton(client);
  exit_now_ = new QPushButton(client);
  add_->setObjectName("Add");
  clear_db_->setObjectName("ClearDB");
  exit_now_->setObjectName("ExitNow");
  add_->setToolTip("Send the message to the selected users and to this board (Ctrl+Enter)");
  clear_db_->setToolTip("Remove every message of every thread from the board databank (asks first)");
  exit_now_->setToolTip("Close the board");
  status_line_ = std::make_unique<StatusLine>(this, form_);
  parse_ = new QTimer(this);
  parse_->setObjectName("Parse");
  catch_up_ = new QTimer(this);
  catch_up_->setSingleShot(true);
  catch_up_->setInterval(0);

  // Each label's mnemonic moves the focus to its buddy, so Alt+T lands in the thread list. buddies
  // has five entries, one for each of labels_.
  QWidget* buddies[] = {lists_->threads, lists_->users, writing_->thread, lists_->messages, conversation_->list};
  for (size_t i = 0; i < labels_.size(); ++i) labels_[i]->setBuddy(buddies[i]);
  new FocusRing(client);
  // The tab order differs from the label order: the conversation comes before the message numbers.
  QWidget* order[] = {lists_->threads,   lists_->users, writing_->thread, conversation_->list, lists_->messages,
                      writing_->message, add_,          clear_db_,        exit_now_};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  client->on_resize = [this] { LayOut(); };
  client->setMinimumSize(scale_.Pixels(Window::kMinimumWidth), scale_.Pixels(Window::kMinimumHeight));
}

void BoardView::ConnectLists() {
  lists_->threads->on_click = [this] {
    const int row = lists_->threads->currentRow();
    // With no current row, the form's own thread index is reopened at message 0.
    Handle("Threads", [this, row] { OpenThread(row >= 0 ? row : form_.Threads.ListIndex(), 0); });
  };
  lists_->messages->on_click = [this] {
    // If the user keeps the draft, Refresh moves the widget's selection back to the form's.
    if (!MayLeaveDraft()) return Refresh();
    Handle("MSGList", [this] {
      if (lists_->messages->currentRow() >= 0) form_.MSGList.Select(lists_->messages->currentRow());
      form_.MSGListClick();
    });
  };
  // The message box follows the conversation's current row, however the user moved it.
  const auto show_row = [this](int row) {
    if (!MayLeaveDraft()) return Refresh();
    Handle("Conversation", [this, row] {
      form_.MSGList.Select(row);
      form_.MSGListClick();
    });
  };
  connect(conversation_->list->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, show_row](const QModelIndex& current) {
            // Changes made by Refresh itself, and moves onto the message already shown, are not
            // sent back to the form.
            if (!refreshing_ && current.isValid() && current.row() != form_.MSGList.ListIndex()) {
              show_row(current.row());
            }
          });
  // A click on the shown message's row leaves post mode for it.
  connect(conversation_->list, &QAbstractItemView::clicked, this, [this, show_row](const QModelIndex& index) {
    // Clicking the shown row while a draft is open (MSG not locked) shows that message again and
    // so leaves post mode.
    if (index.row() == form_.MSGList.ListIndex() && !form_.MSG.locked) show_row(index.row());
  });
  // A double-click on a message, or its Reply action, writes a reply to its sender.
  const auto reply = [this] {
    // A reply starts only from a shown message, never from a draft.
    if (!form_.MSG.locked) return;
    Handle("Reply", [this] { form_.WriteReply(); });
    writing_->message->setFocus(Qt::OtherFocusReason);
  };
  connect(conversation_->list, &QAbstractItemView::doubleClicked, this, reply);
  connect(conversation_->reply, &QAction::triggered, this, reply);
  lists_->users->on_double_click = [this] { Handle("IDList", [this] { form_.IDListDblClick(); }); };
  lists_->users->on_selection_changed = [this] {
    if (refreshing_) return;
    // The loop is bounded by both counts, so no row that exists on only one side is touched.
    for (int i = 0; i < lists_->users->count() && i < form_.IDList.Count(); ++i) {
      form_.IDList.SetSelected(i, lists_->users->IsRowSelected(i));
    }
  };
}

void BoardView::ConnectWriting() {
  // A double-click in a draft selects a word; only a shown message turns into a draft.
  writing_->message->on_double_click = [this] {
    if (writing_->message->isReadOnly()) Handle("MSG", [this] { form_.WriteReply(); });
  };
  // Typing over a shown message starts a post, just as a double-click on it does.
  writing_->message->on_typing_while_shown = [this] { Handle("MSG", [this] { form_.MSGDblClick(); }); };
  writing_->on_edited = [this] { add_->setEnabled(form_.Add.enabled); };
  // Both the main Return key and the keypad Enter send.
  for (const char* keys : {"Ctrl+Return", "Ctrl+Enter"}) {
    connect(new QShortcut(QKeySequence(keys), this), &QShortcut::activated, this, [this] {
      if (form_.Add.enabled) AddClicked();
    });
  }
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
    // Escape acts only in post mode and asks before a draft is dropped.
    if (form_.MSG.locked) return;
    if (MayLeaveDraft()) Handle("MSG", [this] { form_.LeavePostMode(); });
  });
}

void BoardView::ConnectCommands() {
  connect(add_, &QPushButton::clicked, this, [this] { AddClicked(); });
  connect(clear_db_, &QPushButton::clicked, this, [this] { ClearClicked(); });
  connect(exit_now_, &QPushButton::clicked, this, [this] { ExitClicked(); });
  connect(notices_->exit, &QAction::triggered, this, [this] { ExitClicked(); });
  notices_->on_open = [this] { ComeForward(); };
  connect(parse_, &QTimer::timeout, this, [this] { Tick(); });
  connect(catch_up_, &QTimer::timeout, this, [this] { Tick(); });
  search_->on_search = [this](const std::string& text) { Find(text); };
  search_->on_cleared = [this] { conversation_->MarkFound(QString()); };
  search_->on_chosen = [this](const std::string& thread, int32_t number) { ShowFound(thread, number); };
  connect(notices_->action, &QAction::toggled, this, [this](bool on) {
    if (!refreshing_) Handle("Notices", [this, on] { form_.SetNotices(on); });
  });
}

QString BoardView::ErrorLine() const { return status_line_->ErrorLine(); }

// Every form handler goes through here, so after each one the widgets show the form's state;
// closing_ keeps a handler run during closeEvent from asking for a second close.
void BoardView::Handle(const std::string& event, const std::function<void()>& handler) {
  guard_.Run(event, handler);
  Refresh();
  if (form_.Unloaded() && !closing_) close();
}

void BoardView::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The native window exists from the first show on; it tells of a move to another screen.
  if (!screen_scale_ && windowHandle() != nullptr) {
    connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* now) { FollowScreen(now); });
    FollowScreen(windowHandle()->screen());
  }
}

void BoardView::FollowScreen(QScreen* now) {
  // The previous screen's dots-per-inch connection is dropped first, so only the current screen
  // drives the scale.
  disconnect(screen_scale_);
  if (now == nullptr) return;
  screen_scale_ = connect(now, &QScreen::logicalDotsPerInchChanged, this,
                          [this](qreal dots_per_inch) { FollowDotsPerInch(dots_per_inch); });
  FollowDotsPerInch(now->logicalDotsPerInch());
}

void BoardView::FollowDotsPerInch(double dots_per_inch) {
  // Going from 96 to 144 dots per inch gives a growth of 1.5, so an 800-by-600 window becomes 1200
  // by 900. A value of zero or the current one changes nothing.
  if (dots_per_inch <= 0 || dots_per_inch == dots_per_inch_) return;
  const double growth = dots_per_inch / dots_per_inch_;
  dots_per_inch_ = dots_per_inch;
  scale_ = ScreenScale(dots_per_inch);
  client_->setMinimumSize(scale_.Pixels(Window::kMinimumWidth), scale_.Pixels(Window::kMinimumHeight));
  // The window keeps its size in inches; the client area's resize lays the controls out.
  resize(static_cast<int>(width() * growth), static_cast<int>(height() * growth));
  LayOut();
}

void BoardView::LayOut() {
  // The client's pixel size is turned into twips, the unit in which the form lays out its
  // controls.
  Handle("Resize", [this] { form_.Resize(scale_.Twips(client_->width()), scale_.Twips(client_->height())); });
}

bool BoardView::MayLeaveDraft() {
  return !form_.DraftAtRisk() || ask("Discard the message you are writing?");
}

bool BoardView::MayLeaveBoard() {
  // The count is the kept drafts plus the open one if it is at risk: two kept drafts and an open
  // one make 3, which gets the plural question.
  const size_t drafts = form_.KeptDrafts() + (form_.DraftAtRisk() ? 1 : 0);
  if (drafts == 0) return true;
  return ask(drafts == 1 && form_.DraftAtRisk()
                 ? QString("Discard the message you are writing?")
                 : QString("Discard the messages you are writing in %1 thread(s)?").arg(drafts));
}

void BoardView::AddClicked() {
  // Counts the characters that Windows-1252 cannot hold; if the user declines, nothing is sent and
  // the draft stays.
  const int lost = writing_->UnencodableCount();
  // Asked only when the post can leave; otherwise the form says why it does not.
  if (lost > 0 && form_.Add.enabled && form_.CanSend() &&
      !ask(QString("%1 character(s) of your post are not in the board's code page (Windows-1252) and "
                   "would be sent as \"?\". Send anyway?")
               .arg(lost))) {
    return;
  }
  // Read before Handle, because AddClick disables Add once it has sent.
  const bool from_button = add_->hasFocus();
  Handle("Add", [this] { form_.AddClick(); });
  // A sent post disables Add: the keyboard goes back to the message box, not on to the
  // next button.
  if (from_button && !add_->isEnabled()) writing_->message->setFocus(Qt::OtherFocusReason);
}

void BoardView::ExitClicked() {
  if (MayLeaveBoard()) Handle("ExitNow", [this] { form_.ExitNowClick(); });
}

void BoardView::ComeForward() {
  // Clearing only the minimized flag keeps a maximized window maximized.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  // The thread of the last notice, once: later the tray only brings the window back.
  if (!noticed_thread_.empty()) ShowThread(noticed_thread_);
  noticed_thread_.clear();
}

void BoardView::AskForSetup() {
  if (form_.Unloaded() || !form_.NeedsSetup()) return;
  SetupDialog dialog(this, form_);
  // Only an accepted dialog hands its values to the form.
  if (run_setup(dialog) == QDialog::Accepted) Handle("Setup", [this] { form_.TakeSetup(); });
}

void BoardView::ClearClicked() {
  QString question;
  // An empty question, or a No answer, leaves the board as it was; the clearing itself runs in a
  // second Handle.
  Handle("ClearDB", [&] { question = FromBytes(form_.ClearQuestion()); });
  if (question.isEmpty() || !ask(question)) return;
  Handle("ClearDB", [this] { form_.ClearDBClick(); });
}

void BoardView::Find(const std::string& text) {
  std::vector<SearchHit> hits;
  Handle("Find", [&] { hits = form_.Search(text, SearchPane::kLimit); });
  // The search takes the text without the spaces around it; so does the marking.
  const QString searched = FromBytes(Trim(text));
  search_->Show(searched, hits);
  conversation_->MarkFound(searched);
}

void BoardView::OpenThread(int index, int32_t number) {
  // A draft waits in its thread while another is shown, and comes back with it.
  form_.KeepDraft();
  form_.ShowMessage(index, number);
  form_.TakeBackDraft();
}

int BoardView::ThreadIndex(const std::string& thread) const {
  // An exact match wins over a trimmed, case-blind one, so threads that differ only in case are
  // told apart.
  for (int i = 0; i < form_.Threads.Count(); ++i) {
    if (form_.Threads.Item(i) == thread) return i;
  }
  for (int i = 0; i < form_.Threads.Count(); ++i) {
    if (EqualTrimmedNoCase(form_.Threads.Item(i), thread)) return i;
  }
  return -1;
}

void BoardView::ShowThread(const std::string& thread) {
  const int index = ThreadIndex(thread);
  if (index >= 0) Handle("Threads", [&] { OpenThread(index, 0); });
}

std::string BoardView::ShownThread() const { return form_.Threads.Text(); }

void BoardView::ShowFound(const std::string& thread, int32_t number) {
  const int index = ThreadIndex(thread);
  if (index < 0) return;
  Handle("Find", [&] { OpenThread(index, number); });
  // Centering comes after Handle, so it acts on the conversation as Refresh has just rebuilt it.
  conversation_->Center(number);
}

void BoardView::Tick() {
  Handle("Parse", [this] { form_.Tick(); });
  // A backlog goes on in the next turn, after the events waiting (the user's among them).
  if (form_.Behind() && !closing_) catch_up_->start();
  FollowChanges();
  // A count going from 10 to 13 gives 3 arrivals for the notice.
  const int64_t arrived = form_.Arrivals() - arrivals_seen_;
  arrivals_seen_ = form_.Arrivals();
  if (arrived > 0 && form_.Notices() && !isActiveWindow()) {
    Arrival latest;
    guard_.Run("Notices", [&] { latest = form_.LatestArrival(); });
    // A notice is shown only when the latest arrival has a positive number.
    if (latest.number > 0) {
      noticed_thread_ = latest.thread;
      notices_->Announce(NoticeFor(latest, arrived));
    }
  }
  WriteWidgetProbe(*this, probe_path_);
}

void BoardView::Refresh() {
  // While this flag is set, handlers that check it ignore the signals that Refresh's own widget
  // updates emit.
  refreshing_ = true;
  setWindowTitle(FromBytes(form_.Caption));
  RefreshLabels();
  lists_->Refresh(scale_);
  conversation_->Refresh(scale_);
  writing_->Refresh(scale_);
  RefreshButtons();
  // The view keeps ticking while it exists; the form says when ticks stop.
  parse_->setInterval(form_.Parse.interval);
  // The timer is started only when stopped, so each Refresh does not restart its countdown.
  if (form_.Parse.enabled && !parse_->isActive()) parse_->start();
  if (!form_.Parse.enabled) parse_->stop();
  notices_->Show(form_.Notices());
  notices_->ShowUnread(form_.UnreadTotal(), FromBytes(form_.LocalID));
  status_line_->Refresh(guard_.ErrorLine());
  refreshing_ = false;
}

void BoardView::RefreshLabels() {
  const Label* labels[] = {&form_.Label1, &form_.Label2, &form_.Label3, &form_.Label4, &form_.Label5};
  for (size_t i = 0; i < labels_.size(); ++i) {
    const QString text = Mnemonic(labels[i]->caption);
    // The text is set and the label resized only when the text changes.
    if (labels_[i]->text() != text) {
      labels_[i]->setText(text);
      labels_[i]->adjustSize();  // a label sizes to its text; measuring it lays the text out
    }
    labels_[i]->move(scale_.Pixels(labels[i]->Left()), scale_.Pixels(labels[i]->Top()));
  }
}

void BoardView::RefreshButtons() {
  const std::pair<QPushButton*, const Button*> buttons[] = {
      {add_, &form_.Add}, {clear_db_, &form_.ClearDB}, {exit_now_, &form_.ExitNow}};
  for (const auto& [widget, button] : buttons) {
    widget->setText(Mnemonic(button->caption));
    widget->setEnabled(button->enabled);
    scale_.Place(widget, *button);
  }
}

void BoardView::closeEvent(QCloseEvent* event) {
  // Closing from the window's frame puts the board in the tray when the user chose so;
  // otherwise it asks for a draft like Exit. A close asked for by a stop signal or the
  // program does neither.
  const bool from_frame = !closing_ && event->spontaneous() && !form_.Unloaded();
  if (from_frame && notices_->ClosesToTray()) {
    hide();
    event->ignore();
    return;
  }
  if (from_frame && !MayLeaveBoard()) {
    event->ignore();
    return;
  }
  closing_ = true;
  // The form unloads, then both timers stop, so no tick reaches an unloaded form.
  guard_.Run("Unload", [this] { form_.Unload(); });
  parse_->stop();
  catch_up_->stop();
  event->accept();
}

}  // namespace vek::window::qt
