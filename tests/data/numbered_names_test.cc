#include "data/numbered_names.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/support/test_env.h"

namespace vek::data {
namespace {

using testing::TestEnv;

TEST(NumberedNamesTest, FreeNumberedPathSkipsFilesOnly) {
  TestEnv env;
  ScopedEnv scoped(env);
  env.WriteFile("C:\\work\\1", "x");
  env.WriteFile("C:\\work\\2", "x");
  env.CreateFolders("C:\\work\\3");  // a folder is no file
  std::string folder = "C:\\work";
  EXPECT_EQ(FreeNumberedPath(&folder), "C:\\work\\3");
  EXPECT_EQ(folder, "C:\\work\\");

  env.WriteFile("C:\\work\\.4", "x");  // hidden, yet "4" itself is free
  env.WriteFile("C:\\work\\3\\1", "x");
  folder = "C:\\work\\3\\";
  EXPECT_EQ(FreeNumberedPath(&folder), "C:\\work\\3\\2");
  EXPECT_EQ(folder, "C:\\work\\3\\");

  folder = "C:\\empty";
  EXPECT_EQ(FreeNumberedPath(&folder), "C:\\empty\\1");
}

TEST(NumberedNamesTest, NumberAfterLetters) {
  const struct {
    const char* text;
    int32_t number;
  } cases[] = {
      {"COM12", 12},  {"ab-3", -3}, {"x 7", 7},   {"abc", 0},     {"", 0},
      {"A1B2", 1},    {"x2.5", 2},  {"x3.5", 4},  {"A?5", 0},     {"12", 12},
      {"~[z]9", 9},   {"\xE9\xFF" "4", 4},        {"x 1 2", 12},  {"x+.5e1", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberAfterLetters(c.text), c.number) << c.text;
}

TEST(NumberedNamesTest, NumberAfterLettersOverflows) {
  try {
    NumberAfterLetters("COM2147483648");
    FAIL() << "no overflow";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kOverflow);
  }
  EXPECT_EQ(NumberAfterLetters("COM2147483647"), 2147483647);
}

}  // namespace
}  // namespace vek::data
