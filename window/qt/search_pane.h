#pragma once

#include <QLineEdit>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "window/board_window.h"

class QDockWidget;
class QListWidget;
class QListWidgetItem;

namespace vek::window::qt {

// The search over all threads: a find box (Ctrl+F) in the row above the client area, and
// the messages found listed in a dock at the right of the window, made on the first search.
class SearchPane {
 public:
  SearchPane(QMainWindow* window, QWidget* tools);

  // Lists `hits`, found for the text in the find box, and shows the dock.
  void Show(const std::vector<SearchHit>& hits);

  // The most hits a search lists.
  static constexpr size_t kLimit = 500;

  QLineEdit* const find;
  // Enter in the find box: search for `text`.
  std::function<void(const std::string& text)> on_search;
  // A found message was chosen.
  std::function<void(const std::string& thread, int32_t number)> on_chosen;

 private:
  QListWidget* FoundList();
  void Choose(QListWidgetItem* item);

  QMainWindow* window_;
  QDockWidget* dock_ = nullptr;
  QListWidget* found_ = nullptr;
};

}  // namespace vek::window::qt
