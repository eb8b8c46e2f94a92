// The command intake: one entry of the incoming interface file per tick of Parse.
#include "window/board_window.h"

#include <optional>

#include "data/serial_lists.h"
#include "file/activity_log.h"
#include "file/entry_queue.h"
#include "file/entry_text.h"
#include "file/interface_path.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/text.h"

namespace vek::window {
namespace {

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
  // tick; it would take the same entry again and remove the next one unread.
  if (ticking_) return;
  ticking_ = true;
  struct EndOfTick {
    bool& ticking;
    ~EndOfTick() { ticking = false; }
  } end_of_tick{ticking_};

  if (!QueueFileExists()) return;
  const std::string text = file::ReadTopEntry(InterfaceFile);
  StringPair first;
  try {
    first = file::ParseEntry(text);
  } catch (const VekError& error) {
    if (text.empty()) throw;  // nothing was read, so there is nothing to set aside
    SetAside(text);
    file::DeleteTopEntry(InterfaceFile);
    LogSetAside(error.what());
    return;
  }
  if (first.second.empty()) {
    RemoveEmptyEntry(text);
    return;
  }
  const std::string again = file::ReadTopEntry(InterfaceFile);
  std::optional<std::string> failure;
  try {
    HandleEntry(again, first.second);
  } catch (const VekError& error) {
    failure = error.what();
    SetAside(again);
  }
  file::DeleteTopEntry(InterfaceFile);
  if (failure) LogSetAside(*failure);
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
  std::string source = file::ParseEntry(text).first;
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
  std::string source = "0.0.0.0";
  file::WriteEntry(POInputFile, file::ComposeEntry(source, body));
}

void Window::SetAside(const std::string& text) {
  // The text read from the queue ends in CR LF, which writing an entry adds again.
  std::string kept = text;
  if (kept.size() >= 2 && kept.compare(kept.size() - 2, 2, "\r\n") == 0) kept.resize(kept.size() - 2);
  std::string side_file = InterfaceFile + ".bad";
  file::WriteEntry(side_file, kept);
}

void Window::LogSetAside(const std::string& reason) {
  file::WriteLog(kActivityLog,
                 "Moved an entry that failed from " + InterfaceFile + " to " + InterfaceFile + ".bad: " + reason);
}

void Window::RemoveEmptyEntry(const std::string& text) {
  if (text.empty()) {
    // An empty text comes from an empty file or from a top entry that is a bare header
    // line; only the second is an entry to remove.
    if (Trim(InterfaceFile).empty() || CurrentEnv().FileLength(InterfaceFile) == 0) return;
    // The file was empty when read and has received an entry since: the next tick takes it.
    if (!file::ReadTopEntry(InterfaceFile).empty()) return;
  }
  file::DeleteTopEntry(InterfaceFile);
  file::WriteLog(kActivityLog, "Removed an entry without a body from " + InterfaceFile);
}

}  // namespace vek::window
