// The command intake: each tick of Parse handles the entries waiting in the incoming
// interface file, within a time budget.
#include "window/board_window.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "data/line_format.h"
#include "data/serial_lists.h"
#include "file/activity_log.h"
#include "file/entry_batch.h"
#include "file/entry_queue.h"
#include "file/entry_text.h"
#include "file/interface_path.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/write_durability.h"
#include "status/entry_source.h"

namespace vek::window {
namespace {

// The work of one tick, so that the window stays responsive under a backlog; a lone
// entry is always handled within its tick. Measured on the Env's steady clock.
constexpr int64_t kTickBudgetNanoseconds = 20000000;

// How much of the queue one tick's step of a removal copies and syncs: a few
// milliseconds of disk work, so that rewriting a long queue keeps the window responsive.
constexpr int64_t kRemovalPartBytes = 2 * 1024 * 1024;

// Peers receive this reply as written, "communcations" included; keep it.
const char kUsageReply[] =
    "DO User:Brevant multi-user communcations service\r\nBrevant: aThread, aMessage\r\n";

// A board line never splits: every line break (CR LF, a lone CR, a lone LF) of a stored
// message becomes one space. The places of those spaces go into `*breaks`, separated by
// spaces.
std::string SpacesForLineBreaks(const std::string& text, std::string* breaks) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') {
      if (!breaks->empty()) *breaks += ' ';
      *breaks += std::to_string(result.size());
      result += ' ';
    } else {
      result += text[i];
    }
  }
  return result;
}

std::string WithoutLineBreaks(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c != '\r' && c != '\n') result += c;
  }
  return result;
}

// The thread an entry's body names: everything before the first comma, without line
// breaks.
std::string ThreadOf(const std::string& body) { return WithoutLineBreaks(body.substr(0, body.find(','))); }

std::string SourceFault(const std::string& source) {
  return "the source [" + source + "] holds \"[\", \"]\", \":\" or a control character";
}

}  // namespace

void Window::ParseTimer() {
  // Events handled inside a tick (the STATUS size guard lets them run) may bring another
  // tick; it would take the same entries again.
  if (ticking_) return;
  ticking_ = true;
  struct EndOfTick {
    bool& ticking;
    ~EndOfTick() { ticking = false; }
  } end_of_tick{ticking_};

  intake_behind_ = false;
  if (Trim(InterfaceFile).empty() || !QueueFileExists()) return;
  ClaimIncomingQueue();
  // The entries waiting are taken in one pass and handled over as many ticks as the
  // budget asks; the handled ones then leave the queue in one rewrite. The batch
  // outlives the tick: when the progress record cannot be written, it still knows which
  // entries were handled, and the next tick writes the record before it takes any entry.
  file::EntryBatch& batch = IntakeBatch();
  Env& env = CurrentEnv();
  // The files the entries were handed to, synced before the queue forgets them: kept
  // from tick to tick until the batch's removal.
  PendingSyncs receivers(std::move(unsynced_));
  struct KeepUnsynced {
    PendingSyncs& receivers;
    std::vector<std::string>& kept;
    ~KeepUnsynced() { kept = receivers.Release(); }
  } keep_unsynced{receivers, unsynced_};
  if (removal_due_ && batch.handled() > 0) {
    // The removal has ticks of its own, a step each, so that no tick carries both the
    // entries' work and the queue's rewrite with its syncs.
    removal_due_ = !batch.RemoveHandledStep(receivers, kRemovalPartBytes);
    intake_behind_ = removal_due_ || QueueHoldsEntries();
    return;
  }
  removal_due_ = false;
  const int64_t deadline = env.SteadyNanoseconds() + kTickBudgetNanoseconds;
  const bool fresh_batch = next_taken_ >= taken_.size();
  if (fresh_batch) {
    taken_ = batch.Take();
    next_taken_ = 0;
  }
  const bool idle = taken_.empty();
  if (idle) {
    // An idle tick parses an empty entry, whose source is the local identity: reading it
    // keeps the STATUS size guard running once a tick.
    status::ParseEntry("");
  }
  bool budget_spent = false;
  const std::exception_ptr failure = HandleTaken(batch, deadline, &budget_spent);
  if (!failure && next_taken_ < taken_.size()) {
    // Stopped at the budget: the next turn goes on with the batch.
    intake_behind_ = true;
    return;
  }
  taken_.clear();
  next_taken_ = 0;
  // A batch handled whole within this tick's budget leaves the queue at once; a longer
  // one in ticks of its own.
  removal_due_ = batch.handled() > 0;
  if (removal_due_ && (failure || (fresh_batch && !budget_spent))) {
    try {
      removal_due_ = !batch.RemoveHandledStep(receivers, kRemovalPartBytes);
    } catch (...) {
      if (!failure) throw;
    }
  }
  if (failure) std::rethrow_exception(failure);
  // Entries come meanwhile, or the rewrite goes on: the next turn takes them.
  intake_behind_ = removal_due_ || (!idle && QueueHoldsEntries());
}

file::EntryBatch& Window::IntakeBatch() {
  if (!batch_ || batch_file_ != InterfaceFile) {
    batch_ = std::make_unique<file::EntryBatch>(InterfaceFile);
    batch_file_ = InterfaceFile;
    taken_.clear();
    next_taken_ = 0;
    removal_due_ = false;
  }
  return *batch_;
}

std::exception_ptr Window::HandleTaken(file::EntryBatch& batch, int64_t deadline, bool* budget_spent) {
  Env& env = CurrentEnv();
  while (next_taken_ < taken_.size() && !*budget_spent) {
    const file::TakenEntry& entry = taken_[next_taken_];
    try {
      if (entry.oversized) {
        // Copied in parts, never held whole.
        batch.CopyAside(entry, InterfaceFile + ".bad", "");
        LogSetAside("the entry is larger than the entry size limit of " + std::to_string(batch.limit()) + " bytes");
      } else {
        TakeEntry(entry.text);
      }
      batch.Handled(entry);
      ++next_taken_;
    } catch (...) {
      // An entry that could not be handled stays queued for the next tick; after one
      // whose handling could not be recorded, no further entry is taken. Those handled
      // before still leave the queue.
      return std::current_exception();
    }
    *budget_spent = env.SteadyNanoseconds() >= deadline;
  }
  return nullptr;
}

bool Window::QueueHoldsEntries() {
  return CurrentEnv().Stat(file::ResolveInterfacePath(InterfaceFile)).size > 0;
}

void Window::FinishIntake() {
  if (ticking_ || !batch_ || batch_->handled() == 0) return;
  PendingSyncs receivers(std::move(unsynced_));
  taken_.clear();
  next_taken_ = 0;
  removal_due_ = false;
  batch_->RemoveHandled(receivers);
}

void Window::TakeEntry(const std::string& text) {
  // Only an entry that is itself unfit is set aside. Any other failure (a file that
  // cannot be read or written, a setting to fix) leaves it queued for the next tick.
  const std::string fault = EntryFault(text);
  if (!fault.empty()) {
    SetAside(text);
    LogSetAside(fault);
    return;
  }
  const StringPair entry = status::ParseEntry(text);
  if (entry.second.empty()) {
    LogNote("Removed an entry without a body from " + InterfaceFile);
    return;
  }
  HandleEntry(entry.first, entry.second);
}

std::string Window::EntryFault(const std::string& text) {
  // The entry's own bytes decide; this node's identity, which stands in for a missing
  // source line, is not read here.
  StringPair entry;
  try {
    entry = file::ParseEntry(text, [] { return std::string(); });
  } catch (const VekError& error) {
    return error.what();
  }
  if (!file::IsPlainNodeName(entry.first)) return SourceFault(entry.first);
  try {
    data::CheckEntry(ThreadOf(entry.second), "");
  } catch (const VekError& error) {
    return error.what();
  }
  return "";
}

bool Window::QueueFileExists() {
  // An incoming file that no peer has written to yet is an empty queue, not an error to
  // report every second; a missing folder is a setting to fix, so its error surfaces.
  if (Trim(InterfaceFile).empty()) return true;
  Env& env = CurrentEnv();
  const std::string path = file::ResolveInterfacePath(InterfaceFile);
  if (env.FileExists(path)) return true;
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos || !env.Stat(path.substr(0, separator + 1)).exists;
}

void Window::HandleEntry(std::string source, const std::string& body) {
  // This node's identity stands in for a missing source line; it must be as plain.
  if (!file::IsPlainNodeName(source)) throw VekError(ErrorKind::kInvalidArgument, InterfaceFile, SourceFault(source));
  if (source == "0.0.0.0") source = "-";
  // The thread is everything before the first comma and the message everything after
  // it, further commas included.
  const size_t comma = body.find(',');
  const std::string field0 = body.substr(0, comma);
  const std::string field1 = comma == std::string::npos ? "" : body.substr(comma + 1);
  if (field0 == "!") {
    SendOut(source == "-" ? "DO User:!!" : "SENDTO [" + source + "] User:!!");
  } else if (field0 == "?") {
    SendOut(kUsageReply);
  } else {
    const std::string thread = ThreadOf(body);
    std::string line_breaks;
    const std::string stored = SpacesForLineBreaks("[" + source + "] " + field1, &line_breaks);
    data::AppendSerial(BoardDatabank, thread, stored);
    // The length tells the places from those of another text stored later at this key.
    if (!line_breaks.empty()) line_breaks = std::to_string(stored.size()) + " " + line_breaks;
    const std::vector<std::string> listed = Threads.Items();
    if (std::none_of(listed.begin(), listed.end(),
                     [&](const std::string& item) { return EqualTrimmedNoCase(item, thread); })) {
      Threads.AddItem(thread);
    }
    NoteStored(thread, source, line_breaks);
  }
}

void Window::SendOut(const std::string& body) {
  if (Trim(POInputFile).empty()) {
    // Writing would drop the reply without a word; the activity log keeps one.
    LogNote("Not sent, no outgoing queue is set (\"VEKC PO Input\"): " + body.substr(0, body.find_first_of("\r\n")));
    return;
  }
  std::string source = "0.0.0.0";
  // WriteEntry leaves the resolved path in its argument; the setting stays as read.
  std::string queue = POInputFile;
  file::WriteEntry(&queue, status::ComposeEntry(&source, body));
}

void Window::SetAside(const std::string& text) {
  // The text read from the queue ends in CR LF, which writing an entry adds again.
  std::string kept = text;
  if (kept.size() >= 2 && kept.compare(kept.size() - 2, 2, "\r\n") == 0) kept.resize(kept.size() - 2);
  std::string side_file = InterfaceFile + ".bad";
  file::WriteEntry(&side_file, kept);
}

void Window::LogSetAside(const std::string& reason) {
  LogNote("Moved an entry that failed from " + InterfaceFile + " to " + InterfaceFile + ".bad: " + reason);
}

void Window::LogNote(const std::string& text) {
  // The note describes work that is done; a log that cannot be written must not undo it
  // or bring the entry back.
  try {
    file::WriteLog(kActivityLog, text);
  } catch (const std::exception& error) {
    ReportOnce(kActivityLog, std::string("brevant: cannot write to the activity log, the board goes on: ") +
                                 error.what());
  }
}

}  // namespace vek::window
