#pragma once

#include "window/board_window.h"
#include "window/qt/list_box.h"
#include "window/qt/screen_scale.h"

namespace vek::window::qt {

// The board's three lists in the client area: the threads with their unread counts, the
// users with their presence, and the shown thread's message numbers. The view wires their
// clicks to the form.
class BoardLists {
 public:
  BoardLists(QWidget* client, Window& form);

  // Shows the form's lists, their marks and places.
  void Refresh(const ScreenScale& scale);

  ListBoxWidget* const threads;
  ListBoxWidget* const users;
  ListBoxWidget* const messages;

 private:
  Window& form_;
};

}  // namespace vek::window::qt
