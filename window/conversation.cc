// Beside the form: the shown thread as a conversation, search over every thread, and the
// steps that keep the user's draft.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>
#include <exception>
#include <vector>

#include "data/query.h"
#include "platform/env.h"
#include "platform/text.h"
#include "window/board_window.h"
#include "window/stamp_text.h"

namespace vek::window {
namespace {

// The intake stores "[sender] message"; a message without that front has no sender.
struct StoredMessage {
  // Empty when the stored text lacks the "[sender] " front.
  std::string sender;
  std::string text;
};
StoredMessage SplitStored(const std::string& stored) {
  const size_t close = stored.find("] ");
  // Example: "[ann] hi, all" has "] " at 4, giving sender "ann" (bytes 1 to 3) and text "hi, all";
  // "[ann]" without the space is all text.
  if (stored.empty() || stored.front() != '[' || close == std::string::npos) return {"", stored};
  return {stored.substr(1, close - 1), stored.substr(close + 2)};
}

// Puts back the line breaks of a message whose stored text (`text` behind `front` more
// bytes) `breaks` records: its length, then the places of the spaces that stand for
// them. A record of another text (stored later at the same key) changes nothing.
void PutBackLineBreaks(const std::string& breaks, size_t front, std::string* text) {
  std::vector<size_t> numbers;
  for (size_t at = 0; at < breaks.size();) {
    size_t end = breaks.find(' ', at);
    if (end == std::string::npos) end = breaks.size();
    size_t number = 0;
    // Each field must be a whole decimal number; any other byte, or an empty field from two spaces
    // in a row, abandons the record and leaves the text unchanged.
    const auto [last, error] = std::from_chars(breaks.data() + at, breaks.data() + end, number);
    if (error != std::errc() || last != breaks.data() + end) return;
    numbers.push_back(number);
    at = end + 1;
  }
  // Places count from the start of the stored text, so `front` is taken off. Example: stored
  // "[ann] a b" (9 bytes), text "a b", front 6, breaks "9 7": 7 - 6 = 1 is a space and becomes a
  // line break.
  if (numbers.empty() || numbers[0] != front + text->size()) return;
  for (size_t i = 1; i < numbers.size(); ++i) {
    // Every place is checked before any is changed, so a bad record changes nothing at all.
    if (numbers[i] < front || numbers[i] - front >= text->size() || (*text)[numbers[i] - front] != ' ') return;
  }
  for (size_t i = 1; i < numbers.size(); ++i) (*text)[numbers[i] - front] = '\n';
}

bool ContainsNoCase(const std::string& text, const std::string& upper_needle) {
  // An empty needle matches nothing rather than every message.
  if (upper_needle.empty()) return false;
  return UpperCase(text).find(upper_needle) != std::string::npos;
}

}  // namespace

ConversationLine Window::MessageLine(int32_t number) {
  ConversationLine line;
  line.number = number;
  if (Trim(BoardDatabank).empty()) return line;  // not loaded yet
  // The key is the current thread's text followed by the message number: thread "News" and number
  // 12 give "News12".
  const std::string key = Threads.Text() + std::to_string(number);
  const std::string stored = data::Query(BoardDatabank, key);
  StoredMessage parts = SplitStored(stored);
  line.sender = std::move(parts.sender);
  line.text = std::move(parts.text);
  const std::string breaks = data::Query(LinesDatabank(), key);
  // The front is stored.size() - text.size(), the length of the "[sender] " part that SplitStored
  // removed.
  if (!breaks.empty()) PutBackLineBreaks(breaks, stored.size() - line.text.size(), &line.text);
  // A message counts as one's own only when both sender and local identity are non-empty and
  // match, ignoring case and surrounding space.
  line.own = !line.sender.empty() && !Trim(LocalID).empty() && EqualTrimmedNoCase(line.sender, LocalID);
  line.arrival = data::Query(ArrivalsDatabank(), key);
  const LocalDateTime now = CurrentEnv().Now();
  line.time = ShortStampText(line.arrival, now);
  const std::string day = DayText(line.arrival, now);
  // The first message always gets its day; a later one only when its day text differs from the
  // previous message's, giving a heading at each change of day.
  const std::string before =
      number > 1 ? DayText(data::Query(ArrivalsDatabank(), Threads.Text() + std::to_string(number - 1)), now) : "";
  if (day != before) line.day = day;
  return line;
}

Arrival Window::LatestArrival() {
  Arrival arrival;
  // A number of zero means no arrival was recorded; the empty Arrival is returned.
  if (latest_number_ == 0) return arrival;
  arrival.thread = latest_thread_;
  arrival.number = latest_number_;
  StoredMessage parts = SplitStored(data::Query(BoardDatabank, latest_thread_ + std::to_string(latest_number_)));
  arrival.sender = std::move(parts.sender);
  arrival.text = std::move(parts.text);
  return arrival;
}

std::vector<SearchHit> Window::Search(const std::string& text, size_t limit) {
  std::vector<SearchHit> hits;
  // The needle is trimmed and uppercased once; ContainsNoCase uppercases each message to compare.
  const std::string needle = UpperCase(Trim(text));
  if (needle.empty()) return hits;
  // Threads are searched in list order and messages from number 1 up; the search returns as soon
  // as the hits reach `limit`.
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
  // Selecting and then running the click handler follows the same path as a user's click on the
  // thread.
  Threads.Select(thread_index);
  ThreadsClick();
  // Message numbers start at 1 and list indexes at 0; a number out of range leaves just the thread
  // shown.
  if (number >= 1 && number <= MSGList.Count()) {
    MSGList.Select(number - 1);
    MSGListClick();
  }
}

void Window::WriteReply() {
  // Both are read before MSGDblClick, which may change the message box.
  const bool shown = MSG.locked;
  const std::string sender = SplitStored(MSG.text).sender;
  MSGDblClick();
  // Only a shown message from another, named user preselects a recipient.
  if (!shown || sender.empty() || EqualTrimmedNoCase(sender, LocalID)) return;
  int found = -1;
  for (int i = 0; i < IDList.Count() && found < 0; ++i) {
    if (EqualTrimmedNoCase(IDList.Item(i), sender)) found = i;
  }
  if (found < 0) return;
  // The sender becomes the only selected user; all others are deselected.
  for (int i = 0; i < IDList.Count(); ++i) IDList.SetSelected(i, i == found);
}

void Window::LeavePostMode() {
  if (!MSG.locked) MSGListClick();
}

void Window::KeepDraft() {
  if (!DraftAtRisk()) return;
  // Drafts are keyed by trimmed, uppercased thread name, so "news " and "News" share one.
  Draft& draft = drafts_[UpperCase(Trim(Threads.Text()))];
  draft.thread = Thread.text;
  draft.message = MSG.text;
  draft.users.clear();
  // Users are kept by name, not index, so they can be matched after the list changes.
  for (const int index : IDList.SelectedIndexes()) draft.users.push_back(IDList.Item(index));
}

void Window::TakeBackDraft() {
  const auto kept = drafts_.find(UpperCase(Trim(Threads.Text())));
  if (kept == drafts_.end()) return;
  // The draft is moved out and erased before MSGDblClick, so it is taken back once.
  const Draft draft = std::move(kept->second);
  drafts_.erase(kept);
  MSGDblClick();
  Thread.text = draft.thread;
  MSG.text = draft.message;
  // Users who left the list since are no longer chosen.
  for (int i = 0; i < IDList.Count(); ++i) {
    const std::string user = IDList.Item(i);
    // Each user is set explicitly, replacing any selection made before.
    IDList.SetSelected(i, std::find(draft.users.begin(), draft.users.end(), user) != draft.users.end());
  }
}

void Window::DraftChanged() {
  // Only while a draft is being edited (box unlocked) does a change enable Add.
  if (!MSG.locked) Add.enabled = true;
}

int64_t Window::StoredMessageCount() {
  int64_t count = 0;
  for (const std::string& thread : Threads.Items()) count += StoredCount(thread);
  return count;
}

std::string Window::ClearQuestion() {
  const int64_t count = StoredMessageCount();
  // Example: a count of 1 gives "Remove the 1 message ..."; 3 gives "Remove all 3 messages ...".
  return "Remove " + std::string(count == 1 ? "the 1 message" : "all " + std::to_string(count) + " messages") +
         " of every thread from the board databank " + BoardDatabank + "? This cannot be undone.";
}

}  // namespace vek::window
