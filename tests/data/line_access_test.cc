// Entry lookup by value, entries by line number and line counts, with their caches.
#include "data/line_access.h"

#include <gtest/gtest.h>

#include "data/caches.h"
#include "data/module_state.h"
#include "tests/data/data_fixture.h"

namespace vek::data {
namespace {

const char kBank[] = "C:\\DB\\Bank";
const char kThreeLines[] = "INTERNAL FLAG = EXISTS!\r\nTDS = 14:03:22 07-05-2003\r\nNotes1=Hello\r\n";

class LineAccessTest : public DataTest {
 protected:
  LineAccessTest() { env.CreateFolders("C:\\DB"); }

  bool AnyLineCountSlot() {
    for (const LineCountSlot& slot : DataModule().LineCountCache.Slots) {
      if (!slot.DatabankName.empty()) return true;
    }
    return false;
  }
};

TEST_F(LineAccessTest, FindEntryGivesTheKeyOfTheLastValueHoldingTheText) {
  struct Case {
    const char* text;
    const char* key;
  } cases[] = {
      {"exist", "INTERNAL FLAG"},
      {" 14:03 ", "TDS"},
      {"HELLO", "Notes1"},
      {"nowhere", ""},
      // A blank text matches every value with a character in it, spaces included.
      {"", "Spaces"},
      {"   ", "Spaces"},
      // The value is searched untrimmed, the text trimmed.
      {"2003 ", "TDS"},
      {"= x", "Equals"},
  };
  env.WriteFile(kBank, std::string(kThreeLines) + "no entry holds Hello\r\nEquals== x\r\nSpaces=  \r\nEmpty=\r\n");
  for (const Case& c : cases) EXPECT_EQ(FindEntry(kBank, c.text), c.key) << "[" << c.text << "]";
}

TEST_F(LineAccessTest, QueryByLineNumberCountsEveryLine) {
  struct Case {
    const char* content;
    int32_t line_number;
    StringPair entry;
  } cases[] = {
      {kThreeLines, 1, {"INTERNAL FLAG", "EXISTS!"}},
      {kThreeLines, 2, {"TDS", "14:03:22 07-05-2003"}},
      {kThreeLines, 3, {"Notes1", "Hello"}},
      {kThreeLines, 4, {}},
      {kThreeLines, 0, {}},
      {kThreeLines, -1, {}},
      {"a=1\r\nno entry\r\n\r\n b = 2=3 \r\n", 2, {}},
      {"a=1\r\nno entry\r\n\r\n b = 2=3 \r\n", 3, {}},
      {"a=1\r\nno entry\r\n\r\n b = 2=3 \r\n", 4, {"b", "2=3"}},
      {"a=1\rb=2\nc=3", 2, {"b", "2\nc=3"}},
      {"=v\r\n", 1, {"", "v"}},
  };
  for (const Case& c : cases) {
    env.WriteFile(kBank, c.content);
    EXPECT_EQ(QueryByLineNumber(kBank, c.line_number), c.entry) << c.content << " / " << c.line_number;
  }
}

TEST_F(LineAccessTest, NumberOfLinesLeavesOutALastEmptyLine) {
  struct Case {
    const char* content;
    int32_t lines;
  } cases[] = {
      {kThreeLines, 3},
      {"a=1", 1},
      {"a=1\r\nb=2\r\n\r\n", 2},
      {"a=1\r\n\r\n\r\n", 2},
      {"a=1\r\n  \r\n", 2},
      {"\r\n", 0},
      {"a=1\rb=2\r", 2},
      {"a=1\nb=2\r\n", 1},
  };
  for (const Case& c : cases) {
    env.WriteFile(kBank, c.content);
    EXPECT_EQ(NumberOfLines(kBank), c.lines) << c.content;
  }
}

TEST_F(LineAccessTest, MissingAndEmptyDatabanks) {
  DataModule().IOLogOn = true;
  for (const char* name : {"C:\\DB\\Missing", "C:\\DB\\", ""}) {
    EXPECT_EQ(QueryByLineNumber(name, 1), StringPair()) << name;
    EXPECT_EQ(NumberOfLines(name), 0) << name;
  }
  EXPECT_EQ(FindEntry("C:\\DB\\Missing", "x"), "");
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"Database C:\\DB\\Missing serial 0 FindEntry [x] ==>> []"});
  ClearLog();
  env.WriteFile(kBank, "");
  EXPECT_EQ(QueryByLineNumber(kBank, 1), StringPair());
  EXPECT_EQ(NumberOfLines(kBank), 0);
  EXPECT_FALSE(env.Exists("C:\\PROG\\Database_IO.log"));
  EXPECT_EQ(FindEntry(kBank, ""), "");
  EXPECT_FALSE(env.Exists("C:\\DB\\Missing"));
  for (const LineSlot& slot : DataModule().LineCache.Slots) EXPECT_EQ(slot.DatabankName, "");
  EXPECT_FALSE(AnyLineCountSlot());
}

TEST_F(LineAccessTest, RepeatedLineIsAnsweredFromTheLineCache) {
  DataModule().IOLogOn = true;
  env.WriteFile(kBank, kThreeLines);
  EXPECT_EQ(QueryByLineNumber(kBank, 3), (StringPair{"Notes1", "Hello"}));
  EXPECT_EQ(QueryByLineNumber(kBank, 3), (StringPair{"Notes1", "Hello"}));
  EXPECT_EQ(QueryByLineNumber(kBank, 9), StringPair());
  EXPECT_EQ(QueryByLineNumber(kBank, 9), StringPair());
  EXPECT_EQ(FindEntry(kBank, "hello"), "Notes1");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "Database C:\\DB\\Bank serial 1 QueryByLineNumber [3] ==>> [Notes1=Hello]",
                            "Database C:\\DB\\Bank Query by linenumber [3] ==>> DeCached [Notes1 = Hello]",
                            "Database C:\\DB\\Bank serial 1 QueryByLineNumber [9] ==>> [=]",
                            "Database C:\\DB\\Bank Query by linenumber [9] ==>> DeCached [ = ]",
                            "Database C:\\DB\\Bank serial 1 FindEntry [hello] ==>> [Notes1]",
                        }));
  // A changed file is read afresh.
  env.WriteFile(kBank, "INTERNAL FLAG = EXISTS!\r\nTDS = 14:03:22 07-05-2003\r\nNotes1=Changed!\r\n");
  EXPECT_EQ(QueryByLineNumber(kBank, 3), (StringPair{"Notes1", "Changed!"}));
}

TEST_F(LineAccessTest, LineCountIsCachedByBothOperations) {
  DataModule().IOLogOn = true;
  env.WriteFile(kBank, "a=1\r\nno entry\r\nb=2\r\n\r\n");
  // Asking for a line without "=" reads to the end and records the line count, as
  // NumberOfLines counts it (without the last empty line).
  EXPECT_EQ(QueryByLineNumber(kBank, 2), StringPair());
  EXPECT_EQ(QueryByLineNumber(kBank, 3), (StringPair{"b", "2"}));
  EXPECT_EQ(NumberOfLines(kBank), 3);
  EXPECT_EQ(LogTexts().size(), 2u);  // the count came from the cache, unlogged

  ResetDataModule();
  DataModule().DatabankTempDir = "C:\\TEMP";
  DataModule().IOLogOn = true;
  ClearLog();
  EXPECT_EQ(NumberOfLines(kBank), 3);
  EXPECT_EQ(NumberOfLines(kBank), 3);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"Database C:\\DB\\Bank serial 1(number of lines) ==>> [3]"});
}

TEST_F(LineAccessTest, CachingOffFillsNoSlot) {
  DataModule().CachingOff = true;
  env.WriteFile(kBank, kThreeLines);
  EXPECT_EQ(QueryByLineNumber(kBank, 2), (StringPair{"TDS", "14:03:22 07-05-2003"}));
  EXPECT_EQ(QueryByLineNumber(kBank, 7), StringPair());
  EXPECT_EQ(NumberOfLines(kBank), 3);
  for (const LineSlot& slot : DataModule().LineCache.Slots) EXPECT_EQ(slot.DatabankName, "");
  EXPECT_FALSE(AnyLineCountSlot());
}

}  // namespace
}  // namespace vek::data
