#pragma once

#include <QLineEdit>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "window/board_window.h"

class QDockWidget;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace vek::window::qt {

// The find box: Down goes on to the messages found.
class FindBox : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  // Down was pressed; true when it was taken.
  std::function<bool()> on_down;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The search over all threads: a find box (Ctrl+F) in the row above the client area, and
// the messages found listed in a dock at the right of the window, made on the first
// search, under a line that counts them. The text searched for is marked in each.
class SearchPane {
 public:
  SearchPane(QMainWindow* window, QWidget* tools);

  // Lists `hits`, found for `text`, and shows the dock.
  void Show(const QString& text, const std::vector<SearchHit>& hits);

  // The most hits a search lists.
  static constexpr size_t kLimit = 500;

  FindBox* const find;
  // Enter in the find box: search for `text`.
  std::function<void(const std::string& text)> on_search;
  // The find box was emptied.
  std::function<void()> on_cleared;
  // A found message was chosen (clicked, or Enter on it).
  std::function<void(const std::string& thread, int32_t number)> on_chosen;

 private:
  QListWidget* FoundList();
  void Choose(QListWidgetItem* item);
  // Down in the find box: the keyboard goes on to the first message found.
  bool EnterFound();

  QMainWindow* window_;
  QDockWidget* dock_ = nullptr;
  QLabel* count_ = nullptr;
  QListWidget* found_ = nullptr;
  QString text_;  // searched for last, marked in the hits
};

}  // namespace vek::window::qt
