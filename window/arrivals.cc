// Beside the form: the threads found in the board databank at start, the time each
// message arrived, and what the user has read, each kept in a databank of the board's own.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "data/content.h"
#include "data/creation.h"
#include "data/paths.h"
#include "data/query.h"
#include "data/serial_lists.h"
#include "data/serial_probe.h"
#include "data/set.h"
#include "platform/env.h"
#include "platform/text.h"
#include "window/board_window.h"
#include "window/stamp_text.h"
#include "window/stored_threads.h"

namespace vek::window {
namespace {

// More new messages than this in one thread get their time at later ticks, so that one
// tick stays short after a large batch.
constexpr int32_t kStampsPerTick = 200;

}  // namespace

void Window::ListStoredThreads() {
  if (Trim(BoardDatabank).empty()) return;
  // The copy the data layer keeps: the counts taken next read the board from it.
  const std::shared_ptr<const std::string> content = data::DatabankContent(BoardDatabank);
  if (content == nullptr) return;
  std::vector<std::string> listed = Threads.Items();
  for (const std::string& thread : ThreadsOfKeys(*content)) {
    if (std::any_of(listed.begin(), listed.end(),
                    [&](const std::string& item) { return EqualTrimmedNoCase(item, thread); })) {
      continue;
    }
    Threads.AddItem(thread);
    listed.push_back(thread);
  }
}

void Window::SetBesideBoard(const std::string& side, const std::string& key, const std::string& value) {
  Env& env = CurrentEnv();
  const std::string path = data::ResolveDatabankPath(side);
  FileStatus found = path.empty() ? FileStatus() : env.Stat(path);
  if (found.IsOrdinaryFile() && found.size > kSideDatabankLimit) {
    data::DeleteDatabank(side);
    LogNote("Started " + side + " afresh: it had grown past " + std::to_string(kSideDatabankLimit) + " bytes");
    found = FileStatus();
  }
  // What the user read and when messages came is no more readable than the board: a
  // missing side databank is made empty with the board's permissions.
  if (!path.empty() && !found.exists) env.CreateExclusiveLike(path, data::ResolveDatabankPath(BoardDatabank));
  data::Set(side, key, value);
}

int32_t Window::StoredCount(const std::string& thread) {
  return data::NextSerial(BoardDatabank, thread) - 1;
}

void Window::TakeCounts() {
  const std::vector<std::string> threads = Threads.Items();
  try {
    // One pass over the board for all threads instead of one per thread.
    data::PrepareSerialLists(BoardDatabank, threads);
  } catch (const std::exception&) {
    // The counts below read the board themselves and meet the same failure.
  }
  for (const std::string& thread : threads) {
    const std::string key = UpperCase(Trim(thread));
    try {
      stored_[key] = StoredCount(thread);
      const std::string read = Trim(data::Query(ReadDatabank(), "Read " + thread));
      read_[key] = read.empty() ? 0 : std::max(0, std::stoi(read));
    } catch (const std::exception&) {
      // A thread whose counts cannot be read shows no unread count until it can.
    }
  }
}

void Window::MarkRead(const std::string& thread, int32_t count) {
  int32_t& read = read_[UpperCase(Trim(thread))];
  if (read == count) return;
  read = count;
  SetBesideBoard(ReadDatabank(), "Read " + thread, std::to_string(count));
}

void Window::NoteStored(const std::string& thread, const std::string& sender, const std::string& line_breaks) {
  const std::string key = UpperCase(Trim(thread));
  try {
    const int32_t number = StoredCount(thread);
    int32_t& known = stored_[key];
    // Messages another program stored before this one are noted in order by the look
    // for arrivals; this one waits for them.
    if (number != known + 1) return;
    // Without its breaks the message shows on fewer lines, its text whole all the same.
    if (!line_breaks.empty()) SetBesideBoard(LinesDatabank(), thread + std::to_string(number), line_breaks);
    SetBesideBoard(ArrivalsDatabank(), thread + std::to_string(number), StampText(CurrentEnv().Now()));
    known = number;
    const bool own = !Trim(LocalID).empty() && EqualTrimmedNoCase(sender, LocalID);
    NoteArrival(thread, number, own);
    if (own) MarkRead(thread, std::min(number, read_[key] + 1));
  } catch (const std::exception&) {
    // The message is stored; the look for arrivals notes it at a later tick.
  }
}

void Window::CheckForArrivals() {
  const std::string shown = Threads.Text();
  const std::string now = StampText(CurrentEnv().Now());
  unnoted_ = 0;
  for (const std::string& thread : Threads.Items()) {
    const std::string key = UpperCase(Trim(thread));
    int32_t count = 0;
    try {
      count = StoredCount(thread);
    } catch (const std::exception&) {
      continue;  // looked at again next tick
    }
    int32_t& known = stored_[key];
    if (count < known) {
      // Messages went (a clear): what was read can be no more than what is there.
      known = count;
      int32_t& read = read_[key];
      read = std::min(read, count);
    }
    const int32_t stamped_up_to = std::min(count, known + kStampsPerTick);
    for (int32_t number = known + 1; number <= stamped_up_to; ++number) {
      SetBesideBoard(ArrivalsDatabank(), thread + std::to_string(number), now);
      known = number;
      // Who sent it is read when a notice names it.
      NoteArrival(thread, number, false);
    }
    unnoted_ += count - known;
    if (!shown.empty() && EqualTrimmedNoCase(thread, shown)) {
      // A row shows once its message is noted, so that it shows with its time.
      for (int32_t number = MSGList.Count() + 1; number <= known; ++number) {
        MSGList.AddItem(std::to_string(number));
      }
      MarkRead(thread, known);
    }
  }
}

void Window::NoteArrival(const std::string& thread, int32_t number, bool own) {
  ++arrivals_;
  if (own) return;
  latest_thread_ = thread;
  latest_number_ = number;
}

int64_t Window::UnreadTotal() const {
  int64_t total = 0;
  for (int i = 0; i < Threads.Count(); ++i) total += UnreadCount(i);
  return total;
}

int32_t Window::NotedCount(const std::string& thread, int32_t stored) const {
  const auto noted = stored_.find(UpperCase(Trim(thread)));
  return noted == stored_.end() ? stored : std::min(stored, noted->second);
}

int32_t Window::UnreadCount(int index) const {
  const std::string key = UpperCase(Trim(Threads.Item(index)));
  const auto stored = stored_.find(key);
  if (stored == stored_.end()) return 0;
  const auto read = read_.find(key);
  return std::max(0, stored->second - (read == read_.end() ? 0 : read->second));
}

void Window::SetNotices(bool on) {
  notices_ = on;
  SetBesideBoard(ReadDatabank(), "Notices", on ? "Yes" : "No");
}

void Window::Tick() {
  behind_ = false;
  std::exception_ptr failure;
  try {
    ParseTimer();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    CheckForArrivals();
    const int64_t now = SecondsOf(CurrentEnv().Now());
    if (last_presence_ < 0 || now - last_presence_ >= kPresenceSeconds || now < last_presence_) {
      KeepPresence(true);
    } else if (now - last_peer_look_ >= kPeerLookSeconds || now < last_peer_look_) {
      // Also where the users folder tells no change (a network folder, polling asked for).
      UsersChanged();
    }
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  // A failing tick waits for the next one rather than spinning on its failure.
  behind_ = intake_behind_ || unnoted_ > 0;
}

}  // namespace vek::window
