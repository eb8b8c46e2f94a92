#include "platform/path_origin.h"

#include <gtest/gtest.h>

#include <map>

namespace vek {
namespace {

TEST(PathOriginTest, NamesTheDriveVariableOrTheDefault) {
  std::map<std::string, std::string> variables = {{"VEK_DRIVE_S", "/mnt/share"}};
  const auto get = [&variables](const std::string& name) { return variables[name]; };
  const struct {
    const char* path;
    const char* origin;
  } cases[] = {
      {"s:\\Nodes", "drive S: is VEK_DRIVE_S=/mnt/share"},
#ifdef _WIN32
      {"C:\\FileLoc", "drive C: is itself (VEK_DRIVE_C is unset)"},
      {"\\Bank", "a path beginning with \\ is on drive C:; drive C: is itself"},
      {"/etc/x", "a path beginning with / is on drive C:; drive C: is itself"},
#else
      {"C:\\FileLoc", "drive C: is its default folder ~/.local/share/vek/drives/C (VEK_DRIVE_C is unset)"},
      {"\\Bank", "a path beginning with \\ is on drive C:; drive C: is its default folder"},
      {"/etc/x", "a host path, used as it is"},
#endif
      {"Bank", "a relative path, from the current folder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribePathOrigin(c.path, get).rfind(c.origin, 0), 0u) << c.path;
  }
#ifndef _WIN32
  variables["XDG_DATA_HOME"] = "/x";
  EXPECT_EQ(DescribePathOrigin("D:\\a", get),
            "drive D: is its default folder $XDG_DATA_HOME/vek/drives/D (VEK_DRIVE_D is unset)");
#endif
}

}  // namespace
}  // namespace vek
