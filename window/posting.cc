// The writing side of the window: posts leave as entries of the outgoing interface file,
// and the board can be cleared.
#include "window/board_window.h"

#include "data/creation.h"
#include "file/entry_text.h"
#include "platform/error.h"

namespace vek::window {

void Window::AddClick() {
  if (!Add.enabled) return;  // a disabled button takes no click
  const std::string post = Thread.text + "," + MSG.text;
  // A user name goes into the address of the post: one that would end the address
  // early stops the post before anything is sent.
  for (int i = 0; i < IDList.Count(); ++i) {
    if (IDList.IsSelected(i) && !file::IsPlainNodeName(IDList.Item(i))) {
      throw VekError(ErrorKind::kInvalidArgument, IDList.Item(i),
                     "a user name holding \"[\", \"]\", \":\" or a control character cannot be addressed");
    }
  }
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
