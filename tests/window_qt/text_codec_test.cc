#include "window/qt/text_codec.h"

#include <gtest/gtest.h>

namespace vek::window::qt {
namespace {

TEST(TextCodecTest, Windows1252BytesRoundTripThroughUnicode) {
  struct Case {
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"Notes", "Notes"},
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},  // été
      {"\x80", "\xE2\x82\xAC"},             // euro sign
      {"\x9F", "\xC5\xB8"},                 // Y with diaeresis
      {"\x1A", "\x1A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromBytes(c.bytes), QString::fromUtf8(c.utf8)) << c.bytes;
    EXPECT_EQ(ToBytes(QString::fromUtf8(c.utf8)), c.bytes) << c.bytes;
  }
}

TEST(TextCodecTest, CharactersTheCodePageLacksBecomeQuestionMarks) {
  EXPECT_EQ(ToBytes(QString::fromUtf8("a\xE4\xB8\xAD" "b")), "a?b");       // a CJK character
  EXPECT_EQ(ToBytes(QString::fromUtf8("\xF0\x9F\x98\x80")), "?");          // one emoji, one mark
}

TEST(TextCodecTest, BoxTextUsesCrLfInsideAndLfInTheEditor) {
  EXPECT_EQ(FromBoxText("one\r\ntwo"), QString("one\ntwo"));
  EXPECT_EQ(ToBoxText("one\ntwo"), "one\r\ntwo");
}

}  // namespace
}  // namespace vek::window::qt
