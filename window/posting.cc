// The writing side of the window: posts leave as entries of the outgoing interface file,
// and the board can be cleared.
#include "window/board_window.h"

#include "data/creation.h"

namespace vek::window {

void Window::AddClick() {
  if (!Add.enabled) return;  // a disabled button takes no click
  const std::string post = Thread.text + "," + MSG.text;
  for (int i = 0; i < IDList.Count(); ++i) {
    if (IDList.IsSelected(i)) SendOut("SENDTO [" + IDList.Item(i) + "] Brevant:" + post);
  }
  SendOut("DO Brevant:" + post);
}

void Window::ClearDBClick() {
  data::DeleteDatabank(BoardDatabank);
  data::CreateDatabank(BoardDatabank);
}

}  // namespace vek::window
