/*
 * Converts between LocalDateTime and the board's "yyyy-mm-dd hh:mm:ss" stamps, and turns stamps
 * into short texts for a reader. SecondsOf counts seconds from the epoch using a days-from-civil
 * sum, with no time zone applied. SecondsOfStamp parses and range-checks a stamp first.
 * ShortStampText and DayText compare its day number with that of now.
 */
#include "window/stamp_text.h"

#include <cstdio>

namespace vek::window {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Counting years from March puts the leap day last. For 1970-01-01, year becomes 1969, era 4 and
  // day_of_era 135080; adding 4 × 146097 gives 719468, so the result is 0.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

}  // namespace

std::string StampText(const LocalDateTime& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day,
                when.hour, when.minute, when.second);
  return text;
}

int64_t SecondsOf(const LocalDateTime& when) {
  return DaysFromCivil(when.year, static_cast<unsigned>(when.month), static_cast<unsigned>(when.day)) *
             86400 +
         when.hour * 3600 + when.minute * 60 + when.second;
}

std::optional<int64_t> SecondsOfStamp(const std::string& text) {
  LocalDateTime when;
  char end = 0;
  // The extra %c catches trailing characters: a stamp with anything after it makes 7 conversions
  // and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &when.year, &when.month, &when.day,
                  &when.hour, &when.minute, &when.second, &end) != 6) {
    return std::nullopt;
  }
  if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > 31 || when.hour > 23 ||
      when.minute > 59 || when.second > 60) {
    return std::nullopt;
  }
  return SecondsOf(when);
}

std::string ShortStampText(const std::string& stamp, const LocalDateTime& now) {
  const std::optional<int64_t> seconds = SecondsOfStamp(stamp);
  // The length test refuses stamps sscanf accepted with short fields, such as one-digit months, so
  // the fixed substr positions hold.
  if (!seconds || stamp.size() != 19) return "";
  const bool today = *seconds / 86400 == SecondsOf(now) / 86400;
  // "yyyy-mm-dd hh:mm:ss": the date is its first ten characters, the time from the 12th.
  return today ? stamp.substr(11, 5) : stamp.substr(0, 16);
}

std::string DayText(const std::string& stamp, const LocalDateTime& now) {
  const std::optional<int64_t> seconds = SecondsOfStamp(stamp);
  if (!seconds || stamp.size() != 19) return "";
  // Days are compared as whole-day numbers, not 24-hour spans: a stamp at 23:59 is "Yesterday" at
  // 00:01.
  const int64_t days_ago = SecondsOf(now) / 86400 - *seconds / 86400;
  if (days_ago == 0) return "Today";
  if (days_ago == 1) return "Yesterday";
  return stamp.substr(0, 10);
}

}  // namespace vek::window
