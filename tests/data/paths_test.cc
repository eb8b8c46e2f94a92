// Name resolution, the one-time set-up, the line helpers and the I/O log.
#include <gtest/gtest.h>

#include "data/io_log.h"
#include "data/line_format.h"
#include "data/paths.h"
#include "platform/error.h"
#include "tests/data/data_fixture.h"
#include "tests/support/temporary_folder_cases.h"

namespace vek::data {
namespace {

using PathsTest = DataTest;

TEST_F(PathsTest, ResolvesNamesAgainstTempDirAndRunPath) {
  struct Case {
    const char* run_path;
    const char* name;
    const char* path;
  } cases[] = {
      {"", "C:\\FileLoc", "C:\\FileLoc"},
      {"", "\\DSP.1.TMP", "C:\\TEMP\\DSP.1.TMP"},
      {"", "BOARD", "BOARD"},
      {"C:\\PROG", "BOARD", "C:\\PROG\\BOARD"},
      {"C:\\PROG", "\\BOARD", "C:\\PROG\\\\BOARD"},
      {"C:\\PROG", "D:\\Bank", "D:\\Bank"},
  };
  DataModule().CachingOff = true;
  for (const Case& c : cases) {
    DataModule().DatabankRunPath = c.run_path;
    EXPECT_EQ(ResolveDatabankPath(c.name), c.path) << c.run_path << " " << c.name;
  }
}

TEST_F(PathsTest, MemoKeepsThePathOfTheLastName) {
  EXPECT_EQ(ResolveDatabankPath("\\A"), "C:\\TEMP\\A");
  DataModule().DatabankTempDir = "D:\\T";
  EXPECT_EQ(ResolveDatabankPath("\\A"), "C:\\TEMP\\A");
  EXPECT_EQ(ResolveDatabankPath("\\B"), "D:\\T\\B");
  EXPECT_EQ(ResolveDatabankPath("\\A"), "D:\\T\\A");
  DataModule().CachingOff = true;
  DataModule().DatabankTempDir = "E:\\U";
  EXPECT_EQ(ResolveDatabankPath("\\A"), "E:\\U\\A");
}

TEST_F(PathsTest, EmptyNameFirstAnswersFromTheMemoWithoutSetUp) {
  DataModule().DatabankTempDir = "";
  EXPECT_EQ(ResolveDatabankPath(""), "");
  EXPECT_EQ(DataModule().DatabankTempDir, "");
  EXPECT_FALSE(env.Exists("C:\\FileLoc"));
}

TEST_F(PathsTest, SetUpTakesTheFirstFolderFoundAndRecordsIt) {
  for (const testing::TemporaryFolderCase& c : testing::kTemporaryFolderCases) {
    ResetDataModule();
    env.WriteFile("C:\\FileLoc", "");
    testing::SetTemporaryFolderVariables(env, c);
    EXPECT_EQ(ResolveDatabankPath("BOARD"), "C:\\PROG\\BOARD");
    EXPECT_EQ(DataModule().DatabankTempDir, c.folder);
    EXPECT_EQ(DataModule().DatabankRunPath, "C:\\PROG");
    EXPECT_FALSE(DataModule().DatabankInitialising);
    EXPECT_EQ(env.ReadFile("C:\\FileLoc"), std::string("Temporary path=") + c.folder + "\r\n");
  }
  // The set-up's own resolutions leave the memo to the outer call.
  EXPECT_EQ(ResolveDatabankPath("C:\\FileLoc"), "C:\\FileLoc");
  EXPECT_EQ(ResolveDatabankPath("BOARD"), "C:\\PROG\\BOARD");
}

TEST_F(PathsTest, SetUpCreatesTheLocationsDatabankAndLogs) {
  ResetDataModule();
  DataModule().IOLogOn = true;
  env.SetVariable("TEMP", "C:\\T2");
  InitDatabankAccess();
  EXPECT_EQ(env.ReadFile("C:\\FileLoc"), "Temporary path=C:\\T2\r\n");
  const std::vector<std::string> log = LogTexts();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Innitialized databank access with tempdir [C:\\T2], runpath [C:\\PROG]");
  EXPECT_EQ(log.back(), "   ");
}

TEST_F(PathsTest, RecordedTemporaryPathIsUsedAndNotRewritten) {
  ResetDataModule();
  env.SetVariable("TEMP", "C:\\T2");
  env.WriteFile("C:\\FileLoc", "Temporary path = D:\\Tmp  \r\n");
  InitDatabankAccess();
  EXPECT_EQ(DataModule().DatabankTempDir, "D:\\Tmp");
  EXPECT_EQ(env.ReadFile("C:\\FileLoc"), "Temporary path = D:\\Tmp  \r\n");
}

TEST(LineFormatTest, KeyAndValueOfLine) {
  struct Case {
    const char* line;
    const char* key;
    const char* value;
  } cases[] = {
      {"  a  =  b  ", "a", "b"},
      {"a=b=c", "a", "b=c"},
      {"=x", "", "x"},
      {"k=", "k", ""},
      {"\tk\t= v", "\tk\t", "v"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyOfLine(c.line), c.key) << c.line;
    EXPECT_EQ(ValueOfLine(c.line), c.value) << c.line;
  }
  EXPECT_EQ(ValueOfLine("  no entry "), "no entry");
  try {
    KeyOfLine("no entry");
    FAIL() << "a line without \"=\" has no key";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kInvalidArgument);
  }
}

TEST_F(PathsTest, IOLogLineCarriesDateTimeAndFraction) {
  WriteIOLog("first");
  env.Advance(0.25);
  WriteIOLog("second");
  EXPECT_EQ(env.ReadFile("C:\\PROG\\Database_IO.log"),
            "07-05-2003 14:23:45| first\r\n07-05-2003 14:23:45.25| second\r\n");
}

TEST_F(PathsTest, StartIOLogKeepsOrDropsThePreviousLog) {
  const std::string log = "C:\\PROG\\Database_IO.log";
  env.WriteFile(log, "new");
  env.WriteFile(log + ".x", "old");
  StartIOLog(true);
  EXPECT_TRUE(DataModule().IOLogOn);
  EXPECT_FALSE(env.Exists(log));
  EXPECT_EQ(env.ReadFile(log + ".x"), "new");

  ResetDataModule();
  env.WriteFile(log, "newer");
  StartIOLog(false);
  EXPECT_TRUE(DataModule().IOLogOn);
  EXPECT_FALSE(env.Exists(log));
  EXPECT_EQ(env.ReadFile(log + ".x"), "new");
}

}  // namespace
}  // namespace vek::data
