// The reading side of the window: thread selection, message display, post mode, select
// all users, and the layout that follows the window's size.
#include "window/board_window.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "data/query.h"
#include "data/serial_lists.h"
#include "platform/text.h"

namespace vek::window {
namespace {

// The steps of a handler: a step that fails does not keep the later ones from running,
// and the first failure is thrown once all have run, so that the window's report of the
// handler shows it.
class Steps {
 public:
  template <typename Step>
  void Run(Step step) {
    try {
      step();
    } catch (...) {
      if (first_failure_ == nullptr) first_failure_ = std::current_exception();
    }
  }
  void ThrowFirstFailure() {
    if (first_failure_ != nullptr) std::rethrow_exception(first_failure_);
  }

 private:
  std::exception_ptr first_failure_;
};

}  // namespace

void Window::ThreadsClick() {
  Thread.text = Threads.Text();
  int32_t last = 0;
  Steps steps;
  // Messages not yet noted are listed once they are, with their time of arrival.
  steps.Run([&] { last = NotedCount(Threads.Text(), data::NextSerial(BoardDatabank, Threads.Text()) - 1); });
  first_new_ = 0;
  steps.Run([&] {
    const auto read = read_.find(UpperCase(Trim(Threads.Text())));
    const int32_t seen = read == read_.end() ? 0 : read->second;
    if (seen < last) first_new_ = seen + 1;
    MarkRead(Threads.Text(), last);
  });
  MSGList.Clear();
  const size_t count = static_cast<size_t>(std::max(last, 0));
  MSGList.Reserve(count, count * std::to_string(count).size());
  char digits[16];
  for (int32_t number = 1; number <= last; ++number) {
    const char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    MSGList.AddItem(std::string_view(digits, static_cast<size_t>(end - digits)));
  }
  // An empty thread has no message to select; its (empty) display still follows.
  if (MSGList.Count() > 0) steps.Run([&] { MSGList.Select(MSGList.Count() - 1); });
  steps.Run([&] { MSGListClick(); });
  steps.ThrowFirstFailure();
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
  constexpr int32_t kMargin = 90;
  constexpr int32_t kLabelRow = 240;   // a label and the space below it
  constexpr int32_t kGap = 96;         // between a control and the next label
  constexpr int32_t kMinLists = 1000;  // about four list rows each
  constexpr int32_t kMinConversation = 1200;
  constexpr int32_t kMinMessage = 900;
  constexpr int32_t kNumbersWidth = 1000;
  width = std::max(width, kMinimumWidth);
  height = std::max(height, kMinimumHeight);
  Client.width = width;
  Client.height = height;
  const int32_t inner = width - 2 * kMargin;
  const int32_t fixed = 2 * kMargin + 3 * kLabelRow + kLabelRow + 3 * kGap + Thread.Height() + kGap +
                        Add.Height();
  const int32_t extra = std::max(0, height - fixed - kMinLists - kMinConversation - kMinMessage);
  const int32_t lists = kMinLists + extra / 4;
  const int32_t message = kMinMessage + extra / 4;
  const int32_t conversation = kMinConversation + extra - extra / 4 - extra / 4;

  int32_t top = kMargin;
  const int32_t users_width = std::max<int32_t>(1692, inner / 4);
  Label1.SetLeft(kMargin);
  Label1.SetTop(top);
  IDList.SetWidth(users_width);
  IDList.SetLeft(width - kMargin - users_width);
  Label2.SetLeft(IDList.Left());
  Label2.SetTop(top);
  top += kLabelRow;
  Threads.SetLeft(kMargin);
  Threads.SetTop(top);
  Threads.SetWidth(IDList.Left() - kGap - kMargin);
  Threads.SetHeight(lists);
  IDList.SetTop(top);
  IDList.SetHeight(lists);
  top += lists + kGap;

  // A label at the left margin and, below it, the control it names.
  const auto place_labelled = [&](Label& label, Control& control) {
    label.SetLeft(kMargin);
    label.SetTop(top);
    top += kLabelRow;
    control.SetLeft(kMargin);
    control.SetTop(top);
  };
  place_labelled(Label3, Thread);
  Thread.SetWidth(inner);
  top += Thread.Height() + kGap;

  place_labelled(Label5, Conversation);
  Conversation.SetWidth(inner);
  Conversation.SetHeight(conversation);
  top += conversation + kGap;

  place_labelled(Label4, MSGList);
  // Wide enough for six digits beside a scroll bar.
  MSGList.SetWidth(kNumbersWidth);
  MSGList.SetHeight(message);
  MSG.SetLeft(MSGList.Left() + MSGList.Width() + 60);
  MSG.SetTop(top);
  MSG.SetWidth(width - kMargin - MSG.Left());
  MSG.SetHeight(message);
  top += message + kGap;

  Add.SetLeft(kMargin);
  ExitNow.SetLeft(width - kMargin - ExitNow.Width());
  ClearDB.SetLeft(ExitNow.Left() - ClearDB.Width() - 150);
  for (Button* button : {&Add, &ClearDB, &ExitNow}) button->SetTop(top);
}

}  // namespace vek::window
