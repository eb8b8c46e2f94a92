#include "platform/clock.h"

#include <cmath>
#include <cstdio>

namespace vek {
namespace {

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

}  // namespace

std::string DateText(const LocalDateTime& when) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", when.month, when.day, when.year);
  return buffer;
}

std::string TimeText(const LocalDateTime& when) {
  return TwoDigits(when.hour) + ":" + TwoDigits(when.minute) + ":" + TwoDigits(when.second);
}

std::string DayMonthYearText(const LocalDateTime& when) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d%s%04d", when.day, kMonths[(when.month + 11) % 12],
                when.year);
  return buffer;
}

std::string FractionField(float first, float fresh) {
  const float whole = std::floor(first);
  if (std::floor(fresh) == first) return "";
  const float difference = std::fabs(fresh - whole);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(difference));
  std::string text = buffer;
  if (text.rfind("0.", 0) == 0) text.erase(0, 1);
  return text;
}

std::string FormatLogLine(const LocalDateTime& when, const std::string& fraction,
                          const std::string& text) {
  return DateText(when) + " " + TimeText(when) + fraction + "| " + text;
}

}  // namespace vek
