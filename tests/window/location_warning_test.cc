#include "window/location_warning.h"

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace vek::window {
namespace {

TEST(LocationWarningTest, WarnsWhenTheBoardsFilesLieOutsideItsProgramFolderOnTheSharedDriveC) {
  testing::TestEnv env;  // program folder C:\PROG
  EXPECT_EQ(ForeignLocationsWarning("C:\\PROG\\Input.Pof", "c:\\prog\\BrvData", env), "");
  EXPECT_EQ(ForeignLocationsWarning("C:\\PROG\\Queues\\In.Pof", "C:\\PROG\\BrvData", env), "");

  const std::string warning = ForeignLocationsWarning("C:\\OTHER\\Input.Pof", "C:\\PROG\\BrvData", env);
  EXPECT_NE(warning.find("the incoming interface file C:\\OTHER\\Input.Pof (" + env.Host("C:\\OTHER\\Input.Pof") +
                         ")"),
            std::string::npos)
      << warning;
  EXPECT_EQ(warning.find("board databank"), std::string::npos) << warning;
  EXPECT_NE(warning.find("VEK_DRIVE_C"), std::string::npos);
  EXPECT_NE(ForeignLocationsWarning("C:\\PROG\\Input.Pof", "C:\\PROGRAMS\\BrvData", env).find("board databank"),
            std::string::npos);

  // A drive C: of its own was chosen on purpose: nothing to warn about.
  env.SetVariable("VEK_DRIVE_C", env.Host("C:"));
  EXPECT_EQ(ForeignLocationsWarning("C:\\OTHER\\Input.Pof", "C:\\OTHER\\BrvData", env), "");
}

}  // namespace
}  // namespace vek::window
