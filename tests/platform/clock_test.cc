#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace vek {
namespace {

TEST(ClockTest, FixedDateAndTimeForms) {
  LocalDateTime when;
  when.year = 2003;
  when.month = 12;
  when.day = 11;
  when.hour = 7;
  when.minute = 6;
  when.second = 5;
  EXPECT_EQ(DateText(when), "12-11-2003");
  EXPECT_EQ(TimeText(when), "07:06:05");
  EXPECT_EQ(DayMonthYearText(when), "11Dec2003");
}

TEST(ClockTest, FractionField) {
  const float whole = 17 * 3600 + 16 * 60 + 5;
  EXPECT_EQ(FractionField(whole, whole), "");
  EXPECT_EQ(FractionField(whole + 0.25f, whole + 0.25f), ".25");
  EXPECT_EQ(FractionField(whole + 0.5f, whole + 0.5f), ".5");
  // A whole first reading counts as a whole second even if the fresh one moved on.
  EXPECT_EQ(FractionField(whole, whole + 0.5f), "");
  EXPECT_EQ(FractionField(whole + 0.5f, whole + 1.25f), "1.25");
  EXPECT_EQ(FractionField(0.0f, 0.0f), "");
}

TEST(ClockTest, LogLineForm) {
  LocalDateTime when;
  when.year = 2003;
  when.month = 12;
  when.day = 11;
  when.hour = 17;
  when.minute = 16;
  when.second = 5;
  EXPECT_EQ(FormatLogLine(when, ".5", "Innitialized"), "12-11-2003 17:16:05.5| Innitialized");
  EXPECT_EQ(FormatLogLine(when, "", ""), "12-11-2003 17:16:05| ");
}

TEST(ClockTest, LocalDateTimeOfEpoch) {
  std::tm parts{};
  parts.tm_year = 2003 - 1900;
  parts.tm_mon = 6;
  parts.tm_mday = 5;
  parts.tm_hour = 14;
  parts.tm_min = 3;
  parts.tm_sec = 22;
  parts.tm_isdst = -1;
  const int64_t seconds = static_cast<int64_t>(std::mktime(&parts));
  const LocalDateTime when = LocalDateTimeOfEpoch(seconds * 1000000000 + 250000000);
  EXPECT_EQ(DateText(when) + " " + TimeText(when), "07-05-2003 14:03:22");
  EXPECT_EQ(when.nanosecond, 250000000);
  // A quarter second before the epoch lies in the last second before it.
  const LocalDateTime early = LocalDateTimeOfEpoch(-250000000);
  EXPECT_EQ(early.second, 59);
  EXPECT_EQ(early.nanosecond, 750000000);
}

}  // namespace
}  // namespace vek
