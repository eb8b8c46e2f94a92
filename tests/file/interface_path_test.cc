#include "file/interface_path.h"

#include <gtest/gtest.h>

#include <vector>

#include "file/activity_log.h"
#include "file/module_state.h"
#include "data/module_state.h"
#include "data/query.h"
#include "tests/file/file_fixture.h"
#include "tests/support/temporary_folder_cases.h"

namespace vek::file {
namespace {

class InterfacePathTest : public FileFixture {};

TEST_F(InterfacePathTest, PlacesNamesByDriveAndLeadingBackslash) {
  struct Case {
    const char* program_folder;
    const char* name;
    const char* path;
  } cases[] = {
      {"C:\\PROG", "Input.Pof", "C:\\PROG\\Input.Pof"},
      {"C:\\PROG", "D:\\B\\Input.Pof", "D:\\B\\Input.Pof"},
      // Without a drive the program folder comes first, even before a leading "\".
      {"C:\\PROG", "\\Input.Pof", "C:\\PROG\\\\Input.Pof"},
      {"C:\\PROG", "sub\\Input.Pof", "C:\\PROG\\sub\\Input.Pof"},
      // A name with a drive that begins with "\" goes to the temporary folder.
      {"C:\\PROG", "\\x:y", "C:\\TEMP\\x:y"},
      // A network program folder begins with "\" and so lands in the temporary folder.
      {"\\\\SRV\\PROG", "Input.Pof", "C:\\TEMP\\\\SRV\\PROG\\Input.Pof"},
      // A host path is used as it stands.
      {"C:\\PROG", "/var/queue/Input.Pof", "/var/queue/Input.Pof"},
  };
  for (const auto& c : cases) {
    ResetFileModule();
    FileModule().InterfaceTempDir = "C:\\TEMP";
    env_.SetProgramFolder(c.program_folder);
    EXPECT_EQ(ResolveInterfacePath(c.name), c.path) << c.name;
    EXPECT_EQ(FileModule().LastInterfaceName, c.name);
    EXPECT_EQ(FileModule().LastInterfacePath, c.path);
  }
}

TEST_F(InterfacePathTest, MemoAnswersTheSameNameEvenAfterChanges) {
  EXPECT_EQ(ResolveInterfacePath("\\x:y"), "C:\\TEMP\\x:y");
  FileModule().InterfaceTempDir = "D:\\OTHER";
  EXPECT_EQ(ResolveInterfacePath("\\x:y"), "C:\\TEMP\\x:y");
  // The memo compares exactly: another spelling is resolved afresh.
  EXPECT_EQ(ResolveInterfacePath("\\X:y"), "D:\\OTHER\\X:y");
}

TEST_F(InterfacePathTest, EmptyNameMatchesTheInitialMemo) {
  ResetFileModule();  // no temporary folder: any real resolution would initialise
  EXPECT_EQ(ResolveInterfacePath(""), "");
  EXPECT_EQ(FileModule().InterfaceTempDir, "");
  EXPECT_FALSE(env_.Exists("C:\\FileLoc"));
}

// The layer's first use on a host that did not set the temporary folder.
class InitInterfaceAccessTest : public FileFixture {
 protected:
  InitInterfaceAccessTest() {
    ResetFileModule();
    data::ResetDataModule();
    data::DataModule().DatabankTempDir = "C:\\TEMP";
  }
  ~InitInterfaceAccessTest() override { data::ResetDataModule(); }
};

TEST_F(InitInterfaceAccessTest, TemporaryFolderSources) {
  struct Case {
    const char* recorded;  // "Temporary path" in C:\FileLoc
    testing::TemporaryFolderCase environment;
  };
  std::vector<Case> cases = {{"D:\\T", {"C:\\V", "", "", "D:\\T"}}};
  for (const testing::TemporaryFolderCase& c : testing::kTemporaryFolderCases) cases.push_back({"", c});
  for (const Case& c : cases) {
    ResetFileModule();
    data::ResetDataModule();
    data::DataModule().DatabankTempDir = "C:\\TEMP";
    const std::string locations = *c.recorded ? std::string("Temporary path=") + c.recorded + "\r\n" : "";
    env_.WriteFile("C:\\FileLoc", locations);
    testing::SetTemporaryFolderVariables(env_, c.environment);
    InitInterfaceAccess();
    EXPECT_EQ(FileModule().InterfaceTempDir, c.environment.folder);
    EXPECT_FALSE(FileModule().InterfaceInitialising);
    // A folder found elsewhere is recorded for the next process; a recorded one stays as it was.
    EXPECT_EQ(data::Query("C:\\FileLoc", "Temporary path"), c.environment.folder);
    if (*c.recorded) {
      EXPECT_EQ(env_.ReadFile("C:\\FileLoc"), locations);
    }
  }
  EXPECT_FALSE(env_.Exists("C:\\PROG\\QFT_use.log"));
}

TEST_F(InitInterfaceAccessTest, FirstResolutionInitialisesAndLogs) {
  FileModule().UseLogOn = true;
  env_.SetVariable("TEMP", "D:\\T");
  EXPECT_EQ(ResolveInterfacePath("\\x:y"), "D:\\T\\x:y");
  EXPECT_EQ(env_.ReadFile("C:\\PROG\\QFT_use.log"),
            "07-05-2003 14:23:45| Innitialized interface file access with tempdir [D:\\T]\r\n"
            "07-05-2003 14:23:45|    \r\n");
  // Later resolutions leave the folder alone.
  env_.SetVariable("TEMP", "D:\\OTHER");
  EXPECT_EQ(ResolveInterfacePath("\\a:b"), "D:\\T\\a:b");
}

}  // namespace
}  // namespace vek::file
