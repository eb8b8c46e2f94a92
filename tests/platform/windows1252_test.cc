#include "platform/windows1252.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/error.h"

namespace vek {
namespace {

TEST(Windows1252Test, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all), "text"), all);
  EXPECT_EQ(Windows1252ToUtf8("\x80\x85\x9F\xA0\xE9\xFF"), "\u20AC\u2026\u0178\u00A0\u00E9\u00FF");
  EXPECT_EQ(Windows1252ToUtf8("\x81\x8D"), "\u0081\u008D");  // unassigned: kept as controls
}

TEST(Windows1252Test, RefusesWhatItCannotHoldNamingIt) {
  const struct {
    std::string utf8;
    const char* message;
  } cases[] = {
      {"a\u0151", "argument 2 holds \"\u0151\" (U+0151), which Windows-1252 cannot hold"},
      {"\U0001F600", "(U+1F600)"},
      {"caf\xE9", "argument 2 is not UTF-8 text (byte 0xE9 at offset 3)"},
      {"\xC0\xAF", "(byte 0xC0 at offset 0)"},      // overlong "/"
      {"\xED\xA0\x80", "(byte 0xED at offset 0)"},  // a surrogate
      {"ab\xE2\x82", "(byte 0xE2 at offset 2)"},    // cut short
  };
  for (const auto& c : cases) {
    try {
      Utf8ToWindows1252(c.utf8, "argument 2");
      ADD_FAILURE() << c.message;
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kInvalidArgument);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

#ifndef _WIN32
// Asking which encoding the environment's locale uses leaves the process's locale alone:
// other code (a library, another thread) goes on reading and writing text by it.
TEST(LocaleEncodingTest, AskingLeavesTheProcessLocaleAlone) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here";
  LocaleUsesUtf8();
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
  std::setlocale(LC_CTYPE, before.c_str());
}
#endif

}  // namespace
}  // namespace vek
