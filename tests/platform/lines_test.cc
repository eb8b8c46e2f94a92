#include "platform/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek {
namespace {

std::vector<std::string> Lines(std::string_view buffer) {
  std::vector<std::string> lines;
  LineScanner scanner(buffer);
  std::string_view line;
  while (scanner.Next(line)) lines.emplace_back(line);
  return lines;
}

TEST(LineScannerTest, LineEndsAreCrLfOrLoneCr) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines(""), V{});
  EXPECT_EQ(Lines("a"), V{"a"});
  EXPECT_EQ(Lines("a\r\n"), V{"a"});
  EXPECT_EQ(Lines("a\r\n\r\n"), (V{"a", ""}));
  EXPECT_EQ(Lines("a\rb\r\nc"), (V{"a", "b", "c"}));
  EXPECT_EQ(Lines("a\nb\r\n"), V{"a\nb"});
  EXPECT_EQ(Lines("\r\n\r\n"), (V{"", ""}));
}

TEST(LineScannerTest, ReportsLineStarts) {
  LineScanner scanner("ab\r\ncd\rx");
  std::string_view line;
  size_t start = 99;
  ASSERT_TRUE(scanner.Next(line, start));
  EXPECT_EQ(start, 0u);
  ASSERT_TRUE(scanner.Next(line, start));
  EXPECT_EQ(start, 4u);
  ASSERT_TRUE(scanner.Next(line, start));
  EXPECT_EQ(start, 7u);
  EXPECT_TRUE(scanner.AtEnd());
}

}  // namespace
}  // namespace vek
