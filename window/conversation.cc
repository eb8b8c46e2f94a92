// Beside the form: the shown thread as a conversation, search over every thread, and the
// steps that keep the user's draft.
#include <algorithm>
#include <cctype>
#include <exception>

#include "data/query.h"
#include "platform/text.h"
#include "window/board_window.h"

namespace vek::window {
namespace {

bool ContainsNoCase(const std::string& text, const std::string& upper_needle) {
  if (upper_needle.empty()) return false;
  return UpperCase(text).find(upper_needle) != std::string::npos;
}

}  // namespace

ConversationLine Window::MessageLine(int32_t number) {
  ConversationLine line;
  line.number = number;
  if (Trim(BoardDatabank).empty()) return line;  // not loaded yet
  const std::string key = Threads.Text() + std::to_string(number);
  const std::string stored = data::Query(BoardDatabank, key);
  // The intake stores "[sender] message".
  const size_t close = stored.find("] ");
  if (!stored.empty() && stored.front() == '[' && close != std::string::npos) {
    line.sender = stored.substr(1, close - 1);
    line.text = stored.substr(close + 2);
  } else {
    line.text = stored;
  }
  line.arrival = data::Query(ArrivalsDatabank(), key);
  return line;
}

std::vector<SearchHit> Window::Search(const std::string& text, size_t limit) {
  std::vector<SearchHit> hits;
  const std::string needle = UpperCase(Trim(text));
  if (needle.empty()) return hits;
  for (const std::string& thread : Threads.Items()) {
    const int32_t count = StoredCount(thread);
    for (int32_t number = 1; number <= count; ++number) {
      std::string message = data::Query(BoardDatabank, thread + std::to_string(number));
      if (!ContainsNoCase(message, needle)) continue;
      hits.push_back({thread, number, std::move(message)});
      if (hits.size() >= limit) return hits;
    }
  }
  return hits;
}

void Window::ShowMessage(int thread_index, int32_t number) {
  Threads.Select(thread_index);
  ThreadsClick();
  if (number >= 1 && number <= MSGList.Count()) {
    MSGList.Select(number - 1);
    MSGListClick();
  }
}

void Window::LeavePostMode() {
  if (!MSG.locked) MSGListClick();
}

void Window::DraftChanged() {
  if (!MSG.locked) Add.enabled = true;
}

int64_t Window::StoredMessageCount() {
  int64_t count = 0;
  for (const std::string& thread : Threads.Items()) count += StoredCount(thread);
  return count;
}

std::string Window::ClearQuestion() {
  const int64_t count = StoredMessageCount();
  return "Remove " + std::string(count == 1 ? "the 1 message" : "all " + std::to_string(count) + " messages") +
         " of every thread from the board databank " + BoardDatabank + "? This cannot be undone.";
}

}  // namespace vek::window
