// The writing side of the window: posts leave as entries of the outgoing interface file,
// and the board can be cleared.
#include "window/board_window.h"

#include <exception>
#include <vector>

#include "data/creation.h"
#include "file/entry_text.h"
#include "platform/error.h"
#include "platform/text.h"

namespace vek::window {

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

bool Window::CanSend() const { return !Trim(POInputFile).empty(); }

void Window::AddClick() {
  if (!Add.enabled) return;  // a disabled button takes no click
  if (!CanSend()) {
    // Sending would drop the post without a word; the draft stays for a later try.
    StatusText = "Not sent: no outgoing queue is set (\"VEKC PO Input\" in C:\\FileLoc)";
    return;
  }
  // A user name goes into the address of the post: one that would end the address
  // early stops the post before anything is sent.
  for (int i = 0; i < IDList.Count(); ++i) {
    if (IDList.IsSelected(i) && !file::IsPlainNodeName(IDList.Item(i))) {
      StatusText = "Not sent: the user name " + IDList.Item(i) + " cannot be addressed";
      throw VekError(ErrorKind::kInvalidArgument, IDList.Item(i),
                     "a user name holding \"[\", \"]\", \":\" or a control character cannot be addressed");
    }
  }
  const std::string post = Thread.text + "," + MSG.text;
  std::vector<std::string> sent;
  try {
    for (int i = 0; i < IDList.Count(); ++i) {
      if (!IDList.IsSelected(i)) continue;
      SendOut("SENDTO [" + IDList.Item(i) + "] Brevant:" + post);
      sent.push_back(IDList.Item(i));
    }
    SendOut("DO Brevant:" + post);
  } catch (const std::exception& error) {
    StatusText = sent.empty() ? "Not sent: " + std::string(error.what())
                              : "Sent only to " + Joined(sent) + ", then failed: " + error.what();
    throw;
  }
  StatusText = sent.empty() ? "Sent to this board only: no user selected" : "Sent to " + Joined(sent);
  // One click sends once: the draft goes, and Add waits for the next one.
  MSG.text.clear();
  Add.enabled = false;
  ShowThreadWrittenTo();
}

void Window::ShowThreadWrittenTo() {
  if (Trim(Thread.text).empty() || EqualTrimmedNoCase(Thread.text, Threads.Text())) return;
  int index = 0;
  while (index < Threads.Count() && !EqualTrimmedNoCase(Threads.Item(index), Thread.text)) ++index;
  // The post comes back through the incoming queue: its thread shows before it does.
  if (index == Threads.Count()) Threads.AddItem(Thread.text);
  Threads.Select(index);
  ThreadsClick();
  // Post mode stays for the next post, as after a post to the thread shown.
  MSGDblClick();
  Add.enabled = false;
}

void Window::ClearDBClick() {
  const int64_t before = StoredMessageCount();
  data::DeleteDatabank(BoardDatabank);
  data::CreateDatabank(BoardDatabank);
  const int64_t after = StoredMessageCount();
  if (after == 0) {
    // The times and read counts belong to messages that are gone.
    data::DeleteDatabank(ArrivalsDatabank());
    data::DeleteDatabank(ReadDatabank());
    data::DeleteDatabank(LinesDatabank());
    if (!notices_) SetNotices(false);
    stored_.clear();
    read_.clear();
    TakeCounts();
    StatusText = "Cleared the board: removed " + std::to_string(before) + " messages";
  } else {
    StatusText = "The board keeps its " + std::to_string(after) + " messages: its \"Unreal delete\" is YES";
  }
  ThreadsClick();
}

}  // namespace vek::window
