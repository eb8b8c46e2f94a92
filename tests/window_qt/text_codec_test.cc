#include "window/qt/text_codec.h"

#include <QStringDecoder>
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

TEST(TextCodecTest, EveryByteShowsAsTheToolkitsOwnDecoderShowsIt) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  QStringDecoder toolkit("windows-1252");
  if (!toolkit.isValid()) GTEST_SKIP() << "this Qt has no Windows-1252 converter to compare with";
  const QString expected = toolkit(QByteArrayView(all.data(), static_cast<qsizetype>(all.size())));
  const QString shown = FromBytes(all);
  ASSERT_EQ(shown.size(), expected.size());
  for (int byte = 0; byte < 256; ++byte) EXPECT_EQ(shown[byte], expected[byte]) << "byte " << byte;
  EXPECT_EQ(ToBytes(shown), all);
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
