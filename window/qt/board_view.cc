#include "window/qt/board_view.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QItemSelectionModel>
#include <cmath>

#include "window/qt/board_icon.h"
#include "window/qt/text_codec.h"

namespace vek::window::qt {
namespace {

constexpr double kTwipsPerInch = 1440.0;

}  // namespace

int ListBoxModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return QVariant();
  return FromBytes(items_[static_cast<size_t>(index.row())]);
}

bool ListBoxModel::Mirror(const std::vector<std::string>& items) {
  if (items == items_) return false;
  beginResetModel();
  items_ = items;
  endResetModel();
  return true;
}

ListBoxWidget::ListBoxWidget(QWidget* parent) : QListView(parent) {
  setModel(&model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every item is one line of text: the view need not measure each of thousands of items.
  setUniformItemSizes(true);
}

void ListBoxWidget::Mirror(const ListBox& list) {
  mirroring_ = true;
  model_.Mirror(list.Items());
  if (list.mode() == ListBox::Selection::kSingle && currentRow() != list.ListIndex()) {
    selectionModel()->setCurrentIndex(model_.index(list.ListIndex()), QItemSelectionModel::NoUpdate);
    if (list.ListIndex() >= 0) scrollTo(model_.index(list.ListIndex()));
  }
  QItemSelection wanted;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.IsSelected(i)) wanted.select(model_.index(i), model_.index(i));
  }
  if (wanted != selectionModel()->selection()) selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
  mirroring_ = false;
}

void ListBoxWidget::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && on_click) {
    on_click();
  }
}

void ListBoxWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  if (on_double_click) on_double_click();
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
  const int before = currentRow();
  QListView::keyPressEvent(event);
  if (currentRow() != before && on_click) on_click();
}

void ListBoxWidget::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QListView::selectionChanged(selected, deselected);
  if (!mirroring_ && on_selection_changed) on_selection_changed();
}

void MessageEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  if (on_double_click) on_double_click();
}

BoardView::BoardView(Window& form, QWidget* parent)
    : QMainWindow(parent),
      form_(form),
      dots_per_inch_(screen() != nullptr ? screen()->logicalDotsPerInch() : 96.0) {
  // The controls' design sizes are made for an 8-point dialog font.
  QFont design_font = font();
  design_font.setPointSize(8);
  setFont(design_font);
  auto* client = new QWidget(this);
  setCentralWidget(client);
  setWindowIcon(BoardIcon());

  label1_ = new QLabel(client);
  label2_ = new QLabel(client);
  label3_ = new QLabel(client);
  label4_ = new QLabel(client);
  threads_ = new ListBoxWidget(client);
  id_list_ = new ListBoxWidget(client);
  thread_ = new QLineEdit(client);
  msg_list_ = new ListBoxWidget(client);
  msg_ = new MessageEdit(client);
  add_ = new QPushButton(client);
  clear_db_ = new QPushButton(client);
  exit_now_ = new QPushButton(client);
  error_line_ = new QLabel(this);
  parse_ = new QTimer(this);

  label1_->setObjectName("Label1");
  label2_->setObjectName("Label2");
  label3_->setObjectName("Label3");
  label4_->setObjectName("Label4");
  threads_->setObjectName("Threads");
  id_list_->setObjectName("IDList");
  thread_->setObjectName("Thread");
  msg_list_->setObjectName("MSGList");
  msg_->setObjectName("MSG");
  add_->setObjectName("Add");
  clear_db_->setObjectName("ClearDB");
  exit_now_->setObjectName("ExitNow");
  error_line_->setObjectName("ErrorLine");
  parse_->setObjectName("Parse");

  threads_->setSelectionMode(QAbstractItemView::SingleSelection);
  msg_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  id_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  msg_->setToolTip(FromBytes(form_.MSG.tooltip));
  error_line_->setStyleSheet("color: #b00000;");
  statusBar()->addWidget(error_line_, 1);
  statusBar()->setSizeGripEnabled(true);

  threads_->on_click = [this] {
    Handle("Threads", [this] {
      if (threads_->currentRow() >= 0) form_.Threads.Select(threads_->currentRow());
      form_.ThreadsClick();
    });
  };
  msg_list_->on_click = [this] {
    Handle("MSGList", [this] {
      if (msg_list_->currentRow() >= 0) form_.MSGList.Select(msg_list_->currentRow());
      form_.MSGListClick();
    });
  };
  id_list_->on_double_click = [this] { Handle("IDList", [this] { form_.IDListDblClick(); }); };
  msg_->on_double_click = [this] { Handle("MSG", [this] { form_.MSGDblClick(); }); };
  id_list_->on_selection_changed = [this] {
    if (refreshing_) return;
    for (int i = 0; i < id_list_->count() && i < form_.IDList.Count(); ++i) {
      form_.IDList.SetSelected(i, id_list_->IsRowSelected(i));
    }
  };
  connect(thread_, &QLineEdit::textEdited, this,
          [this](const QString& text) { form_.Thread.text = ToBytes(text); });
  connect(msg_, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_) form_.MSG.text = ToBoxText(msg_->toPlainText());
  });
  connect(add_, &QPushButton::clicked, this, [this] { Handle("Add", [this] { form_.AddClick(); }); });
  connect(clear_db_, &QPushButton::clicked, this,
          [this] { Handle("ClearDB", [this] { form_.ClearDBClick(); }); });
  connect(exit_now_, &QPushButton::clicked, this,
          [this] { Handle("ExitNow", [this] { form_.ExitNowClick(); }); });
  connect(parse_, &QTimer::timeout, this, [this] { Handle("Parse", [this] { form_.ParseTimer(); }); });

  Refresh();
  resize(Pixels(form_.Frame.width), Pixels(form_.Frame.height) + statusBar()->sizeHint().height());
}

void BoardView::Load() { Handle("Load", [this] { form_.Load(); }); }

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

void BoardView::Place(QWidget* widget, const Control& control) {
  widget->setGeometry(Pixels(control.Left()), Pixels(control.Top()), Pixels(control.Width()),
                      Pixels(control.Height()));
}

void BoardView::Refresh() {
  refreshing_ = true;
  setWindowTitle(FromBytes(form_.Caption));

  const std::pair<QLabel*, const Label*> labels[] = {
      {label1_, &form_.Label1}, {label2_, &form_.Label2}, {label3_, &form_.Label3}, {label4_, &form_.Label4}};
  for (const auto& [widget, label] : labels) {
    widget->setText(FromBytes(label->caption));
    widget->move(Pixels(label->Left()), Pixels(label->Top()));
    widget->adjustSize();  // a label sizes to its text
  }

  threads_->Mirror(form_.Threads);
  id_list_->Mirror(form_.IDList);
  msg_list_->Mirror(form_.MSGList);
  Place(threads_, form_.Threads);
  Place(id_list_, form_.IDList);
  Place(msg_list_, form_.MSGList);

  if (ToBytes(thread_->text()) != form_.Thread.text) thread_->setText(FromBytes(form_.Thread.text));
  Place(thread_, form_.Thread);
  if (ToBoxText(msg_->toPlainText()) != form_.MSG.text) msg_->setPlainText(FromBoxText(form_.MSG.text));
  msg_->setReadOnly(form_.MSG.locked);
  Place(msg_, form_.MSG);

  const std::pair<QPushButton*, const Button*> buttons[] = {
      {add_, &form_.Add}, {clear_db_, &form_.ClearDB}, {exit_now_, &form_.ExitNow}};
  for (const auto& [widget, button] : buttons) {
    widget->setText(FromBytes(button->caption));
    widget->setEnabled(button->enabled);
    Place(widget, *button);
  }

  // The view keeps ticking while it exists; the form says when ticks stop.
  parse_->setInterval(form_.Parse.interval);
  if (form_.Parse.enabled && !parse_->isActive()) parse_->start();
  if (!form_.Parse.enabled) parse_->stop();

  error_line_->setText(FromBytes(guard_.ErrorLine()));
  refreshing_ = false;
}

void BoardView::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The form lays out for the outer frame; the error line below is not part of it.
  const QRect frame = frameGeometry();
  const int status_height = statusBar()->sizeHint().height();
  Handle("Resize", [&] { form_.Resize(Twips(frame.width()), Twips(frame.height() - status_height)); });
}

void BoardView::closeEvent(QCloseEvent* event) {
  closing_ = true;
  guard_.Run("Unload", [this] { form_.Unload(); });
  parse_->stop();
  event->accept();
}

}  // namespace vek::window::qt
