#include "platform/text.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/error.h"

namespace vek {
namespace {

TEST(TextTest, TrimRemovesSpacesOnly) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
  EXPECT_EQ(Trim("   "), "");
}

TEST(TextTest, UpperCaseCoversWindows1252Letters) {
  EXPECT_EQ(UpperCase("brevant running"), "BREVANT RUNNING");
  EXPECT_EQ(UpperCase("\xE9\xF7\xFF\x9A"), "\xC9\xF7\x9F\x8A");  // é stays ÷, ÿ, š
  EXPECT_TRUE(EqualTrimmedNoCase(" Brevant running ", "BREVANT RUNNING"));
  EXPECT_FALSE(EqualTrimmedNoCase("Brevant", "Brevant running"));
  EXPECT_TRUE(EqualNoCase("\xE9t\xE9", "\xC9T\xC9"));
  EXPECT_FALSE(EqualNoCase(" a", "a "));
  EXPECT_TRUE(ContainsNoCase("MyNotes1", "notes"));
  EXPECT_TRUE(ContainsNoCase("x", ""));
  EXPECT_FALSE(ContainsNoCase("Note", "notes"));
}

// The searcher against the plain definition (some start where every byte agrees,
// upper-cased) on random texts over few letters, where partial matches and borders
// abound; mixed letter case and accented letters included.
TEST(TextTest, NoCaseSearcherAgreesWithThePlainSearch) {
  const auto plain = [](std::string_view haystack, std::string_view needle) {
    const std::string h = UpperCase(haystack);
    return h.find(UpperCase(needle)) != std::string::npos;
  };
  std::mt19937 random(7);
  const std::string letters = "aAb\xE9\xC9";
  auto text = [&](size_t length) {
    std::string t;
    for (size_t i = 0; i < length; ++i) t += letters[random() % letters.size()];
    return t;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string needle = text(random() % 7);
    const NoCaseSearcher searcher(needle);
    for (int i = 0; i < 5; ++i) {
      const std::string haystack = text(random() % 30);
      ASSERT_EQ(searcher.FoundIn(haystack), plain(haystack, needle)) << haystack << " / " << needle;
      ASSERT_EQ(ContainsNoCase(haystack, needle), plain(haystack, needle));
    }
  }
  // The case that made the search from every position quadratic: found only at the end.
  std::string haystack(200000, 'a');
  std::string needle(20000, 'A');
  needle.back() = 'b';
  EXPECT_FALSE(NoCaseSearcher(needle).FoundIn(haystack));
  haystack.back() = 'B';
  EXPECT_TRUE(NoCaseSearcher(needle).FoundIn(haystack));
}

TEST(TextTest, LeadingIntegerReadsAsTheSystemDoes) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"12", 12},      {"-3", -3},      {" 7", 7},       {"", 0},       {"abc", 0},
      {"1 2 3", 123},  {"\t4\n5", 45},  {"2.5", 2},      {"3.5", 4},    {"-2.5", -2},
      {"0.4", 0},      {"1e3x", 1000},  {"5e", 5},       {"?5", 0},     {"+8", 8},
      {".5", 0},       {"1.5.5", 2},    {"1500 ms", 1500},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingInteger(c.text), c.expected) << c.text;
}

TEST(TextTest, LeadingIntegerOutside32BitsOverflows) {
  EXPECT_EQ(LeadingInteger("2147483647"), 2147483647);
  EXPECT_EQ(LeadingInteger("-2147483648"), -2147483647 - 1);
  try {
    LeadingInteger("2147483648");
    FAIL() << "no overflow";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kOverflow);
  }
}

}  // namespace
}  // namespace vek
