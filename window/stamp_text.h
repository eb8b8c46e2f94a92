#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"

// The board's own time stamps ("yyyy-mm-dd hh:mm:ss", local time), which sort as text
// and read back as seconds for comparing.
namespace vek::window {

std::string StampText(const LocalDateTime& when);
// Seconds since 1970-01-01 00:00:00 of the same clock (no time zone applied).
int64_t SecondsOf(const LocalDateTime& when);
// The seconds of a stamp; nothing for a text that is no stamp.
std::optional<int64_t> SecondsOfStamp(const std::string& text);

// A stamp as a reader wants it at `now`: "hh:mm" on the same day, "yyyy-mm-dd hh:mm"
// before; "" for a text that is no stamp.
std::string ShortStampText(const std::string& stamp, const LocalDateTime& now);
// The day of a stamp at `now`: "Today", "Yesterday" or "yyyy-mm-dd"; "" for a text that
// is no stamp.
std::string DayText(const std::string& stamp, const LocalDateTime& now);

}  // namespace vek::window
