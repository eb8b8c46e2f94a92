#include "platform/temporary_folder.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/test_env.h"
#include "tests/support/test_host.h"

namespace vek {
namespace {

TEST(TemporaryFolderTest, FirstSetVariableThenTheSystemFolderThenTheProgramFolder) {
  const struct {
    std::map<std::string, std::string> variables;
    const char* system;
    const char* chosen;
  } cases[] = {
      {{{"VEK", "C:\\V"}, {"TEMP", "C:\\T"}, {"TMP", "C:\\M"}, {"TMPDIR", "/d"}}, "/tmp", "C:\\V"},
      {{{"TEMP", "C:\\T"}, {"TMP", "C:\\M"}, {"TMPDIR", "/d"}}, "/tmp", "C:\\T"},
      {{{"TMP", "C:\\M"}, {"TMPDIR", "/d"}}, "/tmp", "C:\\M"},
      {{{"TMPDIR", "/d"}}, "/tmp", "/d"},
      {{}, "/tmp", "/tmp"},
      {{}, "", "C:\\PROG"},
  };
  for (const auto& c : cases) {
    testing::TestEnv env;
    for (const auto& [name, value] : c.variables) env.SetVariable(name, value);
    env.SetSystemTemporaryFolder(c.system);
    EXPECT_EQ(TemporaryFolderFromEnvironment(env), c.chosen);
  }
}

TEST(TemporaryFolderTest, TheHostOffersItsTemporaryFolder) {
#ifdef _WIN32
  // The user's temporary folder, which TMP names.
  EXPECT_EQ(HostEnv().SystemTemporaryFolder(), testing::ProcessVariable("TMP"));
#else
  EXPECT_EQ(HostEnv().SystemTemporaryFolder(), "/tmp");
#endif
}

}  // namespace
}  // namespace vek
