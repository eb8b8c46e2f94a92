#pragma once

#include <string>

#include "platform/env.h"

namespace vek {

// Date, time and fraction fields read from the Env's clock: the fraction first, then
// the date and time.
struct TimeStampFields {
  std::string date;
  std::string time;
  std::string fraction;
};
TimeStampFields ReadTimeStampFields(Env& env);

// A whole log line without its line end: date, blank, time, fraction, "| ", text.
std::string ComposeLogLine(Env& env, const std::string& text);

}  // namespace vek

namespace vek {
// Starts a log afresh: with `keepPrevious` the current log becomes its previous copy (its
// name followed by ".x"), replacing an older copy; otherwise the current log is deleted.
void StartLogFile(Env& env, const std::string& log, bool keepPrevious);
}  // namespace vek
