#pragma once

#include <cstdint>
#include <string>

namespace vek {

// A local date and time as the clock gives it.
struct LocalDateTime {
  int year = 2000;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
  int64_t nanosecond = 0;

  double SecondsSinceMidnight() const {
    return hour * 3600.0 + minute * 60.0 + second + nanosecond / 1e9;
  }
};

// The local date and time of an instant given in nanoseconds since the epoch (as file
// modification times are).
LocalDateTime LocalDateTimeOfEpoch(int64_t epoch_nanoseconds);

// "mm-dd-yyyy", whatever the locale.
std::string DateText(const LocalDateTime& when);
// "hh:mm:ss" on the 24-hour clock, whatever the locale.
std::string TimeText(const LocalDateTime& when);
// "ddMmmyyyy" with English month abbreviations (05Jul2003).
std::string DayMonthYearText(const LocalDateTime& when);

// The fraction field of log lines and entry headers from two readings of the
// seconds-since-midnight timer: empty when the fresh reading still lies in the whole
// second `first` names exactly; otherwise |fresh - whole part of first| in the shortest
// general form with at most seven significant digits, without the zero before the point.
std::string FractionField(float first, float fresh);

// A log line without its line end: date, blank, time, fraction, "| " and the text.
std::string FormatLogLine(const LocalDateTime& when, const std::string& fraction,
                          const std::string& text);

}  // namespace vek
