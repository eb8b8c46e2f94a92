#include "platform/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek {
namespace {

// The characters a console window shows for the bytes of successive writes.
std::u16string Shown(bool utf8, const std::vector<std::string>& writes) {
  ConsoleTextDecoder decoder(utf8);
  std::u16string shown;
  for (const auto& bytes : writes) shown += decoder.Decode(bytes);
  return shown;
}

TEST(ConsoleTextTest, ShowsTheCharactersTheBytesStandFor) {
  const struct {
    const char* what;
    bool utf8;
    std::vector<std::string> writes;
    std::u16string shown;
  } cases[] = {
      {"Windows-1252 letters and signs", false, {"Caf\xE9 \x80 5\x85\r\n"}, u"Caf\u00E9 \u20AC 5\u2026\r\n"},
      {"Windows-1252 bytes are never held back", false, {"\xC3", "\xA9"}, u"\u00C3\u00A9"},
      {"UTF-8", true, {"Caf\xC3\xA9 \xE2\x82\xAC"}, u"Caf\u00E9 \u20AC"},
      {"beyond the 16-bit range: a surrogate pair", true, {"\xF0\x9F\x98\x80!"}, u"\U0001F600!"},
      {"a character cut between writes", true, {"a\xE2", "\x82", "\xAC" "b"}, u"a\u20ACb"},
      {"bytes that are not UTF-8", true, {"caf\xE9!", "\xC0\xAF"}, u"caf\uFFFD!\uFFFD\uFFFD"},
      {"a cut character whose rest never comes", true, {"\xE2\x82", "x"}, u"\uFFFD\uFFFDx"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.utf8, c.writes), c.shown) << c.what;
}

}  // namespace
}  // namespace vek
