// The command intake: each tick of Parse handles the entries waiting in the incoming
// interface file, within a time budget.
#include "window/board_window.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "data/serial_lists.h"
#include "file/activity_log.h"
#include "file/entry_batch.h"
#include "file/entry_queue.h"
#include "file/entry_text.h"
#include "file/interface_path.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/text.h"
#include "status/entry_source.h"

namespace vek::window {
namespace {

// The work of one tick, so that the window stays responsive under a backlog; a lone
// entry is always handled within its tick. Measured on the Env's steady clock.
constexpr int64_t kTickBudgetNanoseconds = 25000000;

// Peers receive this reply as written, "communcations" included; keep it.
const char kUsageReply[] =
    "DO User:Brevant multi-user communcations service\r\nBrevant: aThread, aMessage\r\n";

// A board line never splits: every line break (CR LF, a lone CR, a lone LF) of a stored
// message becomes one space.
std::string SpacesForLineBreaks(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    result += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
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

  if (Trim(InterfaceFile).empty() || !QueueFileExists()) return;
  // Every entry waiting is taken in one pass, as many as the tick's budget allows, and
  // the handled ones leave the queue in one rewrite.
  file::EntryBatch batch(InterfaceFile);
  Env& env = CurrentEnv();
  const int64_t deadline = env.SteadyNanoseconds() + kTickBudgetNanoseconds;
  const std::vector<file::TakenEntry> entries = batch.Take();
  if (entries.empty()) {
    // An idle tick parses an empty entry, whose source is the local identity: reading it
    // keeps the STATUS size guard running once a tick.
    status::ParseEntry("");
  }
  std::exception_ptr failure;
  for (const file::TakenEntry& entry : entries) {
    try {
      if (entry.oversized) {
        // Copied in parts, never held whole.
        batch.CopyAside(entry, InterfaceFile + ".bad", "");
        LogSetAside("the entry is larger than the entry size limit of " + std::to_string(batch.limit()) + " bytes");
      } else {
        TakeEntry(entry.text);
      }
    } catch (...) {
      // The entry stays queued; those handled before it still leave the queue.
      failure = std::current_exception();
      break;
    }
    batch.Handled(entry);
    if (env.SteadyNanoseconds() >= deadline) break;
  }
  batch.RemoveHandled();
  if (failure) std::rethrow_exception(failure);
}

void Window::TakeEntry(const std::string& text) {
  StringPair entry;
  try {
    entry = status::ParseEntry(text);
  } catch (const VekError& error) {
    SetAside(text);
    LogSetAside(error.what());
    return;
  }
  if (entry.second.empty()) {
    file::WriteLog(kActivityLog, "Removed an entry without a body from " + InterfaceFile);
    return;
  }
  try {
    HandleEntry(text, entry.second);
  } catch (const VekError& error) {
    SetAside(text);
    LogSetAside(error.what());
  }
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

void Window::HandleEntry(const std::string& text, const std::string& body) {
  std::string source = status::ParseEntry(text).first;
  if (!file::IsPlainNodeName(source)) {
    throw VekError(ErrorKind::kInvalidArgument, InterfaceFile,
                   "the source [" + source + "] holds \"[\", \"]\", \":\" or a control character");
  }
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
    const std::string thread = WithoutLineBreaks(field0);
    data::AppendSerial(BoardDatabank, thread, SpacesForLineBreaks("[" + source + "] " + field1));
    for (const std::string& item : Threads.Items()) {
      if (EqualTrimmedNoCase(item, thread)) return;
    }
    Threads.AddItem(thread);
  }
}

void Window::SendOut(const std::string& body) {
  if (Trim(POInputFile).empty()) {
    // Writing would drop the reply without a word; the activity log keeps one.
    try {
      file::WriteLog(kActivityLog, "Not sent, no outgoing queue is set (\"VEKC PO Input\"): " +
                                       body.substr(0, body.find_first_of("\r\n")));
    } catch (const std::exception&) {
      // A log that cannot be written does not stop the tick.
    }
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
  file::WriteLog(kActivityLog,
                 "Moved an entry that failed from " + InterfaceFile + " to " + InterfaceFile + ".bad: " + reason);
}

}  // namespace vek::window
