#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <string>

#include "window/board_window.h"
#include "window/event_guard.h"
#include "window/qt/font_warm_up.h"
#include "window/qt/row_list.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QDockWidget;
class QPushButton;
class QSystemTrayIcon;

// The Qt view of the board window. It mirrors the form's controls into widgets, forwards
// the user's events to the form's handlers and refreshes itself from the form afterwards.
// Widgets carry the controls' names as object names (Threads, IDList, MSG, ...).
namespace vek::window::qt {

// Item data beyond the text: a mark drawn at the right of a row (an unread count, a
// user's presence), never part of the item's text.
enum ItemRole {
  kMarkRole = Qt::UserRole + 1,  // QString shown at the right, empty for none
  kBadgeRole,                    // bool: draw the mark as a filled badge
  kNumberRole,                   // conversation: message number
  kSenderRole,
  kArrivalRole,
  kMessageRole,
};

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

// The shown thread's messages, each with its number, sender and time of arrival, read
// from the form only for the rows on screen.
class ConversationModel : public QAbstractListModel {
 public:
  explicit ConversationModel(Window& form) : form_(form) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Follows the form's shown thread; returns whether rows were added or replaced.
  bool Follow();

 private:
  const ConversationLine& Line(int row) const;

  Window& form_;
  std::string thread_;
  int rows_ = 0;
  uint64_t cleared_at_ = 0;
  mutable QHash<int, ConversationLine> lines_;  // rows read so far, dropped when many
};

// The message box: a plain-text editor that reports double-clicks, shows a hint while it
// shows a message, and marks characters the board's code page cannot hold.
class MessageEdit : public QPlainTextEdit {
 public:
  explicit MessageEdit(QWidget* parent);
  std::function<void()> on_double_click;
  static const char kDisplayHint[];

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void MarkUnencodable();
};

class BoardView : public QMainWindow {
 public:
  // Runs the form's load, then builds the widgets and shows in them what the load left,
  // also after an error; closes at once when the load unloaded the form. The widgets wait
  // for `fonts` when given: the load runs while it reads the font configuration.
  explicit BoardView(Window& form, FontWarmUp* fonts = nullptr);

  // Runs one handler of the form with errors caught (they go to the error line and the
  // activity log), then refreshes the widgets; closes the window once the form unloaded.
  void Handle(const std::string& event, const std::function<void()>& handler);

  // One tick of Parse as the timer runs it: the intake, then what arrived.
  void Tick();

  // The error line shown at the bottom of the window (empty when none).
  QString ErrorLine() const;

  // Asks the user a yes/no question (a message box); tests answer it themselves.
  std::function<bool(const QString& question)> ask;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  void Refresh();
  void Place(QWidget* widget, const Control& control);
  int Pixels(int32_t twips) const;
  int32_t Twips(int pixels) const;
  void LayOut();
  // Whether the user lets a draft go (asked only when there is one).
  bool MayLeaveDraft();
  void AddClicked();
  void ClearClicked();
  void Find();
  // The list of found messages, in a dock made on the first search.
  QListWidget* FoundList();
  void ShowHit(QListWidgetItem* item);
  void Notice(int64_t arrived);
  void WriteProbe();

  Window& form_;
  EventGuard guard_;
  double dots_per_inch_;
  bool refreshing_ = false;
  bool closing_ = false;
  int64_t arrivals_seen_ = 0;
  QString probe_path_;

  QWidget* client_;
  QLabel* label1_;
  QLabel* label2_;
  QLabel* label3_;
  QLabel* label4_;
  QLabel* label5_;
  ListBoxWidget* threads_;
  ListBoxWidget* id_list_;
  QLineEdit* thread_;
  ListBoxWidget* msg_list_;
  MessageEdit* msg_;
  RowList* conversation_;
  ConversationModel conversation_model_;
  QPushButton* add_;
  QPushButton* clear_db_;
  QPushButton* exit_now_;
  QLineEdit* find_;
  QAction* notices_;
  QDockWidget* results_dock_ = nullptr;
  QListWidget* results_ = nullptr;
  QLabel* error_line_;
  QLabel* status_;
  QLabel* queue_;
  QLabel* identity_;
  QSystemTrayIcon* tray_ = nullptr;
  QTimer* parse_;
};

}  // namespace vek::window::qt
