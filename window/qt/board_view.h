#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <string>

#include "window/board_window.h"
#include "window/event_guard.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The Qt view of the board window. It mirrors the form's controls into widgets, forwards
// the user's events to the form's handlers and refreshes itself from the form afterwards.
// Widgets carry the controls' names as object names (Threads, IDList, MSG, ...).
namespace vek::window::qt {

// The items of a form's list box, converted to text only for the rows the view asks for,
// so a thread of thousands of messages costs no item objects.
class ListBoxModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Takes the form's items; returns whether they differ from those shown.
  bool Mirror(const std::vector<std::string>& items);

 private:
  std::vector<std::string> items_;
};

// A list box that reports a click (a mouse release on an item, or a key that moved the
// current item) and a double-click after it has updated its own selection.
class ListBoxWidget : public QListView {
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

// The message box: a plain-text editor that reports double-clicks.
class MessageEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  std::function<void()> on_double_click;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class BoardView : public QMainWindow {
 public:
  explicit BoardView(Window& form, QWidget* parent = nullptr);

  // Runs the form's load and shows what it left, also after an error.
  void Load();

  // Runs one handler of the form with errors caught (they go to the error line and the
  // activity log), then refreshes the widgets; closes the window once the form unloaded.
  void Handle(const std::string& event, const std::function<void()>& handler);

  // The error line shown at the bottom of the window (empty when none).
  QString ErrorLine() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Refresh();
  void Place(QWidget* widget, const Control& control);
  int Pixels(int32_t twips) const;
  int32_t Twips(int pixels) const;

  Window& form_;
  EventGuard guard_;
  double dots_per_inch_;
  bool refreshing_ = false;
  bool closing_ = false;

  QLabel* label1_;
  QLabel* label2_;
  QLabel* label3_;
  QLabel* label4_;
  ListBoxWidget* threads_;
  ListBoxWidget* id_list_;
  QLineEdit* thread_;
  ListBoxWidget* msg_list_;
  MessageEdit* msg_;
  QPushButton* add_;
  QPushButton* clear_db_;
  QPushButton* exit_now_;
  QLabel* error_line_;
  QTimer* parse_;
};

}  // namespace vek::window::qt
