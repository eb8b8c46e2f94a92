// Creating databanks with their header records, repairing them, deleting or only
// marking them deleted.
#include "data/creation.h"

#include <gtest/gtest.h>

#include <ctime>

#include "data/query.h"
#include "platform/error.h"
#include "tests/data/data_fixture.h"
#include "tests/support/fault_env.h"
#include "tests/support/test_host.h"

namespace vek::data {
namespace {

const char kBank[] = "C:\\DB\\Bank";
const char kFresh[] = "INTERNAL FLAG = EXISTS!\r\nTDS = 14:23:45 07-05-2003\r\n";

class CreationTest : public DataTest {
 protected:
  CreationTest() { env.CreateFolders("C:\\DB"); }

  // Sets the file's last-modified time to the given local time.
  void SetModified(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    testing::SetModifiedTime(env.Host(path), std::mktime(&parts) * int64_t{1000000000});
  }
};

TEST_F(CreationTest, CreateWritesExactlyTheTwoHeaderLines) {
  CreateDatabank(kBank);
  EXPECT_EQ(env.ReadFile(kBank), kFresh);
  // A name beginning with "\" lies in the temporary folder.
  CreateDatabank("\\Board");
  EXPECT_EQ(env.ReadFile("C:\\TEMP\\Board"), kFresh);
}

TEST_F(CreationTest, CreateRepairsOnlyWhatIsMissing) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      // Complete: nothing is written.
      {"INTERNAL FLAG = EXISTS!\r\nTDS = 01:02:03 04-05-2006\r\nNotes1=a\r\n",
       "INTERNAL FLAG = EXISTS!\r\nTDS = 01:02:03 04-05-2006\r\nNotes1=a\r\n"},
      // The flag's comparison is case-sensitive: a flag in other letters is written anew.
      {"INTERNAL FLAG = exists!\r\nTDS = 01:02:03 04-05-2006\r\nNotes1=a\r\n",
       "TDS = 01:02:03 04-05-2006\r\nNotes1=a\r\nINTERNAL FLAG=EXISTS!\r\n"},
      // Another value is inscribed in place.
      {"INTERNAL FLAG = DELETED!\r\nTDS = 01:02:03 04-05-2006\r\nNotes1=a\r\n",
       "INTERNAL FLAG =EXISTS!  \r\nTDS = 01:02:03 04-05-2006\r\nNotes1=a\r\n"},
      // A missing or empty TDS takes the last-modified time the databank was found with.
      {"INTERNAL FLAG = EXISTS!\r\nNotes1=a\r\n", "INTERNAL FLAG = EXISTS!\r\nNotes1=a\r\nTDS=07-05-2003 14:03:22\r\n"},
      {"TDS=\r\nNotes1=a\r\n", "Notes1=a\r\nTDS=07-05-2003 14:03:22\r\nINTERNAL FLAG=EXISTS!\r\n"},
      {"", "TDS=07-05-2003 14:03:22\r\nINTERNAL FLAG=EXISTS!\r\n"},
  };
  for (const Case& c : cases) {
    // Each case's file has the same time and may have the same length and inode: the
    // caches and copies of the previous case must not answer for it.
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    env.WriteFile(kBank, c.before);
    SetModified(kBank, 2003, 7, 5, 14, 3, 22);
    CreateDatabank(kBank);
    EXPECT_EQ(env.ReadFile(kBank), c.after) << c.before;
  }
}

TEST_F(CreationTest, CreateKeepsADatabankAnotherProcessJustMade) {
  // Another process creates the databank between the existence test and the creation.
  testing::FaultEnv racing(env);
  racing.before_step = [this](testing::Op op, const std::string& path) {
    if (op == testing::Op::kCreateExclusive && path == kBank) env.WriteFile(path, "Notes1=theirs\r\n");
  };
  ScopedEnv scoped(racing);
  CreateDatabank(kBank);
  EXPECT_EQ(Query(kBank, "Notes1"), "theirs");
  EXPECT_EQ(Query(kBank, "INTERNAL FLAG"), "EXISTS!");
  EXPECT_NE(Query(kBank, "TDS"), "");
}

TEST_F(CreationTest, CreateFailsWhereAFolderStands) {
  env.CreateFolders(kBank);
  EXPECT_THROW(CreateDatabank(kBank), VekError);
  EXPECT_THROW(CreateDatabank("C:\\NoSuchFolder\\Bank"), VekError);
  EXPECT_FALSE(env.Exists("C:\\NoSuchFolder\\Bank"));
}

TEST_F(CreationTest, DeleteRemovesTheFileUnlessUnrealDeleteSaysYes) {
  DeleteDatabank("C:\\DB\\Missing");  // no failure, nothing made
  EXPECT_FALSE(env.Exists("C:\\DB\\Missing"));

  env.WriteFile(kBank, "Notes1=a\r\nUnreal delete=no\r\n");
  DeleteDatabank(kBank);
  EXPECT_FALSE(env.Exists(kBank));

  env.WriteFile(kBank, "INTERNAL FLAG = EXISTS!\r\nTDS = 01:02:03 04-05-2006\r\nUnreal delete = yes \r\nNotes1=a\r\n");
  DeleteDatabank(kBank);
  EXPECT_EQ(Query(kBank, "INTERNAL FLAG"), "DELETED!");
  EXPECT_EQ(Query(kBank, "Notes1"), "a");

  // Clearing the board: delete, then create, brings it back live with everything kept.
  CreateDatabank(kBank);
  EXPECT_EQ(Query(kBank, "INTERNAL FLAG"), "EXISTS!");
  EXPECT_EQ(Query(kBank, "TDS"), "01:02:03 04-05-2006");
  EXPECT_EQ(Query(kBank, "Notes1"), "a");
}

TEST_F(CreationTest, ClearingAnOrdinaryDatabankLeavesOnlyTheHeaders) {
  env.WriteFile(kBank, "INTERNAL FLAG = EXISTS!\r\nTDS = 01:02:03 04-05-2006\r\nNotes1=a\r\n");
  EXPECT_EQ(Query(kBank, "Notes1"), "a");  // cached with the old file
  DeleteDatabank(kBank);
  CreateDatabank(kBank);
  EXPECT_EQ(env.ReadFile(kBank), kFresh);
  EXPECT_EQ(Query(kBank, "Notes1"), "");
}

}  // namespace
}  // namespace vek::data
