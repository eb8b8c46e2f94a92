#include "platform/files_folder.h"

#include <gtest/gtest.h>

#include "tests/support/installed_env.h"

namespace vek::testing {
namespace {

TEST(FilesFolderTest, TheProgramFolderWhenItCanBeWrittenElseTheUsersStateFolder) {
  TestEnv unpacked;
  const FilesFolderChoice own = ChooseFilesFolder(unpacked);
  EXPECT_EQ(own.folder, "C:\\PROG");
  EXPECT_EQ(own.reason, "the program folder");

  InstalledEnv installed;
  const std::string state_home = installed.Host("C:\\Home\\state");
#ifdef _WIN32
  installed.SetVariable("LOCALAPPDATA", state_home);
  const std::string expected = state_home + "\\vek";
#else
  installed.SetVariable("XDG_STATE_HOME", state_home);
  const std::string expected = state_home + "/vek";
#endif
  const FilesFolderChoice chosen = ChooseFilesFolder(installed);
  EXPECT_EQ(chosen.folder, expected);
  EXPECT_NE(chosen.reason.find("cannot be written"), std::string::npos) << chosen.reason;
  EXPECT_TRUE(installed.Stat(expected).folder);

}

#ifndef _WIN32
TEST(FilesFolderTest, WithoutXdgStateHomeTheStateFolderIsInTheHomeFolder) {
  EXPECT_EQ(StateFolderFromEnvironment([](const std::string& name) { return name == "HOME" ? "/home/ann" : ""; }),
            "/home/ann/.local/state/vek");
}
#endif

}  // namespace
}  // namespace vek::testing
