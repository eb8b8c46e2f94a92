#include "platform/temporary_folder.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <map>

#include "platform/error.h"
#ifndef _WIN32
#include "platform/private_folder_posix.h"
#endif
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

#ifdef _WIN32
TEST(TemporaryFolderTest, TheHostOffersItsTemporaryFolder) {
  // The user's temporary folder, which TMP names.
  EXPECT_EQ(HostEnv().SystemTemporaryFolder(), testing::ProcessVariable("TMP"));
}
#else
// POSIX only: mode bits, owners and symbolic links.

mode_t ModeOf(const std::string& host) {
  struct stat info;
  EXPECT_EQ(::lstat(host.c_str(), &info), 0) << host;
  return info.st_mode;
}

// The host's own folder is the user's, closed to others, never the shared /tmp.
TEST(TemporaryFolderTest, TheHostOffersAFolderOfTheUsersOwn) {
  const std::string folder = HostEnv().SystemTemporaryFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder, "/tmp");
  struct stat info;
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
  EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  EXPECT_EQ(info.st_uid, ::geteuid()) << folder;
}

// The cache home first, else ~/.cache, else the runtime folder; each made 0700 when
// missing, closed to others when it was open, and passed over when it is a link.
TEST(TemporaryFolderTest, ThePrivateFolderIsMadeClosedAndNeverALink) {
  testing::TestEnv env;
  const std::string root = env.root();
  std::map<std::string, std::string> variables;
  const auto variable = [&variables](const std::string& name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  };
  const mode_t saved = ::umask(0);

  variables = {{"XDG_CACHE_HOME", root + "/cache"}, {"HOME", root + "/home"}, {"XDG_RUNTIME_DIR", root + "/run"}};
  EXPECT_EQ(PrivateTemporaryFolder(variable), root + "/cache/vek");
  EXPECT_EQ(ModeOf(root + "/cache/vek") & 07777, 0700u);
  ASSERT_EQ(::chmod((root + "/cache/vek").c_str(), 0777), 0);
  EXPECT_EQ(PrivateTemporaryFolder(variable), root + "/cache/vek");
  EXPECT_EQ(ModeOf(root + "/cache/vek") & 07777, 0700u);

  // A link planted at the folder's name is neither used nor its target changed.
  ASSERT_EQ(::mkdir((root + "/elsewhere").c_str(), 0777), 0);
  ASSERT_EQ(::rmdir((root + "/cache/vek").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), (root + "/cache/vek").c_str()), 0);
  EXPECT_EQ(PrivateTemporaryFolder(variable), root + "/run/vek");
  EXPECT_EQ(ModeOf(root + "/run/vek") & 07777, 0700u);
  EXPECT_EQ(ModeOf(root + "/elsewhere") & 07777, 0777u);

  // Relative folders do not count; without a cache home, ~/.cache (made private too).
  variables = {{"XDG_CACHE_HOME", "cache"}, {"HOME", root + "/home"}, {"XDG_RUNTIME_DIR", "run"}};
  EXPECT_EQ(PrivateTemporaryFolder(variable), root + "/home/.cache/vek");
  EXPECT_EQ(ModeOf(root + "/home/.cache") & 07777, 0700u);
  variables = {};
  EXPECT_EQ(PrivateTemporaryFolder(variable), "");
  ::umask(saved);
}

// A folder named for temporary files that every user may write in is refused unless its
// sticky bit keeps users from removing each other's files.
TEST(TemporaryFolderTest, ANamedFolderOpenToAllWithoutTheStickyBitIsRefused) {
  testing::TestEnv env;
  env.CreateFolders("C:\\Open");
  env.SetVariable("TMPDIR", "C:\\Open");
  ASSERT_EQ(::chmod(env.Host("C:\\Open").c_str(), 0777), 0);
  try {
    TemporaryFolderFromEnvironment(env);
    FAIL() << "an open folder was taken";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kPermissionDenied);
    EXPECT_NE(std::string(error.what()).find("TMPDIR"), std::string::npos) << error.what();
  }
  ASSERT_EQ(::chmod(env.Host("C:\\Open").c_str(), 01777), 0);
  EXPECT_EQ(TemporaryFolderFromEnvironment(env), "C:\\Open");
  ASSERT_EQ(::chmod(env.Host("C:\\Open").c_str(), 0775), 0);
  EXPECT_EQ(TemporaryFolderFromEnvironment(env), "C:\\Open");
}
#endif

}  // namespace
}  // namespace vek
