// Reading values: the scan, empty values, missing files, the caches and the snapshots.
#include <gtest/gtest.h>

#include <random>

#include "data/caches.h"
#include "data/entry_scan.h"
#include "data/query.h"
#include "data/set.h"
#include "platform/lines.h"
#include "platform/text.h"
#include "tests/data/data_fixture.h"
#include "tests/support/test_host.h"

namespace vek::data {
namespace {

const char kBank[] = "C:\\DB\\Bank";

using QueryTest = DataTest;

TEST_F(QueryTest, FindsTheFirstMatchingLineTrimmedInAnyCase) {
  struct Case {
    const char* content;
    const char* key;
    const char* value;
  } cases[] = {
      {"INTERNAL FLAG = EXISTS!\r\nBrevant running=Yes\r\n", "brevant running", "Yes"},
      {"INTERNAL FLAG = EXISTS!\r\nBrevant running=Yes\r\n", "INTERNAL FLAG", "EXISTS!"},
      {"k=first\r\nK = second\r\n", " k ", "first"},
      {"a=b=c\r\n", "a", "b=c"},
      {"a=b=c\r\n", "a=b", ""},
      {"keyX=1\r\nkey  x=2\r\n  KEY  =3\r\n", "key", "3"},
      {"no entry\r\n\r\nx=1", "x", "1"},
      {"x=1\ry=2", "y", "2"},
      {"k=v\nq=w\r\n", "q", ""},
      {"k=v\nq=w\r\n", "k", "v\nq=w"},
      {"tab\t=v\r\n", "tab", ""},
      {"a=1\r\n =blank key\r\n", "   ", "blank key"},
      {"\xe9t\xe9=summer\r\n", "\xc9T\xc9", "summer"},
      {"a=1\r\n", "b", ""},
      // Keys that extend or shorten the wanted one: the thread's other messages.
      {"Notes10=a\r\nNotes100=b\r\nNotes1 =c\r\nNotes1=d\r\n", "notes1", "c"},
      {"Notes10=a\r\nNotes1=b\r\nNotes", "Notes100", ""},
  };
  for (const Case& c : cases) {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    env.WriteFile(kBank, c.content);
    EXPECT_EQ(Query(kBank, c.key), c.value) << c.content << " / " << c.key;
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    EXPECT_EQ(QueryOnce(kBank, c.key), c.value) << c.content << " / " << c.key;
    // Read in pieces of any size, line ends and lines split across them.
    for (const size_t piece : {1, 2, 3, 5, 64}) {
      std::string value = "unset";
      const bool found = ScanForEntry(*env.OpenForReading(kBank), c.key, value, piece);
      EXPECT_EQ(found ? value : "", c.value) << c.content << " / " << c.key << " / " << piece;
    }
  }
}

TEST_F(QueryTest, EmptyValueCountsAsAbsentAndLeavesTheFile) {
  for (const char* blank : {"", "   "}) {
    env.WriteFile(kBank, std::string("a=1\r\nk=") + blank + "\r\nb=2\r\nK=late\r\n");
    EXPECT_EQ(Query(kBank, "k"), "");
    EXPECT_EQ(env.ReadFile(kBank), "a=1\r\nb=2\r\n");
    env.WriteFile(kBank, std::string("a=1\r\nk=") + blank + "\r\nb=2\r\nK=late\r\n");
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    EXPECT_EQ(QueryOnce(kBank, "k"), "");
    EXPECT_EQ(env.ReadFile(kBank), "a=1\r\nb=2\r\n");
  }
}

TEST_F(QueryTest, NothingToReadGivesEmptyAndCreatesNothing) {
  DataModule().IOLogOn = true;
  EXPECT_EQ(Query("", "k"), "");
  EXPECT_EQ(Query(kBank, ""), "");
  EXPECT_FALSE(env.Exists("C:\\PROG\\Database_IO.log"));
  EXPECT_EQ(Query(" C:\\DB\\Missing ", " k "), "");
  EXPECT_FALSE(env.Exists("C:\\DB\\Missing"));
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"Database C:\\DB\\Missing serial  Query [k] ==>> DATABANK NOT FOUND!!"});
  ClearLog();
  env.WriteFile(kBank, "");
  EXPECT_EQ(Query(kBank, "k"), "");
  EXPECT_FALSE(env.Exists("C:\\PROG\\Database_IO.log"));
  for (const KeyValueSlot& slot : DataModule().ReadCache.Slots) EXPECT_EQ(slot.DatabankPath, "");
}

TEST_F(QueryTest, RepeatedQueryIsAnsweredFromTheReadCache) {
  DataModule().IOLogOn = true;
  env.WriteFile(kBank, "Brevant running=Yes\r\n");
  EXPECT_EQ(Query(kBank, "Brevant running"), "Yes");
  EXPECT_EQ(Query(kBank, "Brevant running"), "Yes");
  EXPECT_EQ(Query(kBank, "Absent"), "");
  EXPECT_EQ(Query(kBank, "Absent"), "");
  // The same key in other letters misses the caches and is looked up afresh.
  EXPECT_EQ(Query(kBank, "BREVANT RUNNING"), "Yes");
  const std::vector<std::string> expected = {
      "Database C:\\DB\\Bank serial 1 Query [Brevant running] ==>> [Yes]",
      "Database C:\\DB\\Bank Query [Brevant running] ==>> DeCached from read cache [Yes]",
      "Database C:\\DB\\Bank serial  Query [Absent] ==>> []",
      "Database C:\\DB\\Bank Query [Absent] ==>> DeCached from read cache []",
      "Database C:\\DB\\Bank serial  Query [BREVANT RUNNING] ==>> [Yes]",
  };
  EXPECT_EQ(LogTexts(), expected);
}

TEST_F(QueryTest, SetValueIsAnsweredFromTheWriteCacheAndOtherKeysAreReadAgain) {
  env.WriteFile(kBank, "a=1\r\nb=2\r\n");
  EXPECT_EQ(Query(kBank, "b"), "2");
  Set(kBank, "a", "longer");
  DataModule().IOLogOn = true;
  EXPECT_EQ(Query(kBank, "a"), "longer");
  EXPECT_EQ(Query(kBank, "b"), "2");
  const std::vector<std::string> log = LogTexts();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Database C:\\DB\\Bank Query [a] ==>> DeCached from write cache [longer]");
  EXPECT_NE(log[1].find("Query [b] ==>> [2]"), std::string::npos) << log[1];

  DataModule().WriteCachingOff = true;
  ClearLog();
  EXPECT_EQ(Query(kBank, "a"), "longer");
  EXPECT_EQ(LogTexts().at(0).find("write cache"), std::string::npos);
}

TEST_F(QueryTest, ChangesByOtherProcessesAreSeen) {
  env.WriteFile(kBank, "k=old\r\nx=1\r\n");
  EXPECT_EQ(Query(kBank, "k"), "old");
  EXPECT_EQ(Query(kBank, "x"), "1");
  // Another process writes a value of the same length: only the time tells.
  const std::string host = env.Host(kBank);
  env.WriteFile(kBank, "k=new\r\nx=2\r\n");
  testing::SetModifiedTime(host, 2000000000000);
  EXPECT_EQ(Query(kBank, "k"), "new");
  EXPECT_EQ(Query(kBank, "x"), "2");
  // Another process replaces the file by a rename.
  env.WriteFile("C:\\DB\\Other", "k=renamed\r\n");
  env.RenameFile("C:\\DB\\Other", kBank);
  EXPECT_EQ(Query(kBank, "k"), "renamed");
  env.DeleteFile(kBank);
  EXPECT_EQ(Query(kBank, "k"), "");
}

TEST_F(QueryTest, DecachedKeyIsReadFromTheFileEvenBehindAnUnchangedStamp) {
  env.WriteFile(kBank, "other=1\r\nApp running=No \r\n");
  EXPECT_EQ(Query(kBank, "other"), "1");
  EXPECT_EQ(Query(kBank, "App running"), "No");
  // Another process flips the value; length and modification time stay the same.
  const std::string host = env.Host(kBank);
  const int64_t before = testing::ModifiedTime(host);
  env.WriteFile(kBank, "other=1\r\nApp running=Yes\r\n");
  testing::SetModifiedTime(host, before);
  std::string key = "app running";
  Decache(&key);
  EXPECT_EQ(Query(kBank, "App running"), "Yes");
}

TEST_F(QueryTest, CachingOffReadsTheFileEveryTime) {
  DataModule().CachingOff = true;
  DataModule().IOLogOn = true;
  env.WriteFile(kBank, "k=v\r\n");
  EXPECT_EQ(Query(kBank, "k"), "v");
  EXPECT_EQ(Query(kBank, "k"), "v");
  EXPECT_EQ(LogTexts(), std::vector<std::string>(2, "Database C:\\DB\\Bank serial 1 Query [k] ==>> [v]"));
  for (const KeyValueSlot& slot : DataModule().ReadCache.Slots) EXPECT_EQ(slot.DatabankPath, "");
}

// A plain reading of the file: the trimmed value of the first line of the key.
std::string ReadDirectly(testing::TestEnv& env, const std::string& key) {
  const std::string content = env.ReadFile(kBank);
  LineScanner scanner(content);
  std::string_view line;
  while (scanner.Next(line)) {
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos && EqualTrimmedNoCase(line.substr(0, equals), key)) {
      return Trim(line.substr(equals + 1));
    }
  }
  return "";
}

// Writes by this process (append, inscribe, rewrite, removal) and by "another process"
// interleaved with reads of many keys: every answer equals a plain reading of the file.
TEST_F(QueryTest, AnswersMatchAPlainReadingThroughAnyMixOfWrites) {
  std::mt19937 random(7);
  std::string initial;
  for (int i = 0; i < 40; ++i) initial += "key" + std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
  initial += "no entry line\r\nKEY3=shadowed\r\n";
  env.WriteFile(kBank, initial);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  for (int step = 0; step < 1500; ++step) {
    const std::string key = (pick(2) ? "key" : " KEY") + std::to_string(pick(50));
    switch (pick(8)) {
      case 0: {
        std::string value = std::string(pick(6) + 1, 'a' + pick(26));
        Set(kBank, key, value);
        break;
      }
      case 1:
        RemoveEntry(kBank, key);
        break;
      case 2: {
        // Another process appends a line, or rewrites one value in place.
        std::string content = env.ReadFile(kBank);
        if (pick(2)) {
          content += "key" + std::to_string(pick(60)) + "=ext" + std::to_string(step) + "\r\n";
        } else {
          const size_t equals = content.find('=', pick(static_cast<int>(content.size())));
          if (equals != std::string::npos && equals + 1 < content.size() && content[equals + 1] != '\r') {
            content[equals + 1] = 'Z';
          }
        }
        env.WriteFile(kBank, content);
        const std::string host = env.Host(kBank);
        testing::SetModifiedTime(host, (3000 + step) * int64_t{1000000000});
        break;
      }
      default: {
        const std::string expected = ReadDirectly(env, key);
        ASSERT_EQ(Query(kBank, key), expected) << "step " << step << " key " << key;
      }
    }
  }
}

}  // namespace
}  // namespace vek::data
