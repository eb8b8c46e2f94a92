#pragma once

#include <string>

#include "platform/env.h"

namespace vek {

// The time and fraction field read from the Env's clock: the fraction first, then the
// date and time.
struct TimeStamp {
  LocalDateTime when;
  std::string fraction;
};
TimeStamp ReadTimeStamp(Env& env);

// A whole log line without its line end: date, blank, time, fraction, "| ", text.
std::string ComposeLogLine(Env& env, const std::string& text);

// Appends one whole log line (ComposeLogLine and CR LF) to the file `log` with one write,
// so that lines of several processes never interleave.
void AppendLogLine(Env& env, const std::string& log, const std::string& text);

// Starts a log afresh: with `keep_previous` the current log becomes its previous copy (its
// name followed by ".x"), replacing an older copy; otherwise the current log is deleted.
void StartLogFile(Env& env, const std::string& log, bool keep_previous);

}  // namespace vek
