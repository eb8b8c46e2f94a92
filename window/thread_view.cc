// The reading side of the window: thread selection, message display, post mode, select
// all users, and the layout that follows the window's size.
#include "window/board_window.h"

#include <exception>

#include "data/query.h"
#include "data/serial_lists.h"
#include "platform/text.h"

namespace vek::window {
namespace {

// Runs one step of a handler whose failing steps are left out so that the next one runs.
template <typename Step>
void SkipOnError(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

void Window::ThreadsClick() {
  Thread.text = Threads.Text();
  int32_t last = 0;
  SkipOnError([&] { last = data::NextSerial(BoardDatabank, Threads.Text()) - 1; });
  MSGList.Clear();
  for (int32_t number = 1; number <= last; ++number) MSGList.AddItem(std::to_string(number));
  SkipOnError([&] { MSGList.Select(MSGList.Count() - 1); });
  SkipOnError([&] { MSGListClick(); });
}

void Window::MSGListClick() {
  MSG.text = data::Query(BoardDatabank, Threads.Text() + Trim(MSGList.Text()));
  MSG.locked = true;
  Add.enabled = false;
}

void Window::MSGDblClick() {
  Add.enabled = true;
  MSG.locked = false;
  MSG.text.clear();
}

void Window::IDListDblClick() {
  for (int i = 0; i < IDList.Count(); ++i) IDList.SetSelected(i, true);
}

void Window::Resize(int32_t width, int32_t height) {
  Frame.width = width;
  Frame.height = height;
  SkipOnError([&] { Threads.SetWidth(width - IDList.Width()); });
  SkipOnError([&] { IDList.SetLeft(Threads.Width() - 100); });
  SkipOnError([&] { Label2.SetLeft(IDList.Left()); });
  SkipOnError([&] { Thread.SetWidth(width - 100); });
  SkipOnError([&] { MSG.SetWidth(width - MSGList.Width() - 100); });
  SkipOnError([&] { ExitNow.SetLeft(width - ExitNow.Width() - 150); });
  SkipOnError([&] { ClearDB.SetLeft(ExitNow.Left() - ClearDB.Width() - 150); });
  SkipOnError([&] { MSG.SetHeight(height - MSG.Top() - Add.Height() - 400); });
  SkipOnError([&] { MSGList.SetHeight(MSG.Height()); });
  const int32_t button_top = MSG.Top() + MSG.Height() + 50;
  SkipOnError([&] { Add.SetTop(button_top); });
  SkipOnError([&] { ClearDB.SetTop(button_top); });
  SkipOnError([&] { ExitNow.SetTop(button_top); });
}

}  // namespace vek::window
