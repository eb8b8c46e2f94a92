// The host's rules for every write: an append is whole or absent, only "does not exist"
// is absence, files made beside a target never follow links and keep its permissions,
// and errors name the system path, the host path and the system's reason.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"
#include "tests/support/fault_env.h"
#include "tests/support/test_env.h"

namespace vek {
namespace {

using testing::FaultEnv;
using testing::Op;
using testing::TestEnv;

class FileSafetyTest : public ::testing::Test {
 protected:
#ifndef _WIN32
  mode_t Mode(const std::string& path) {
    struct stat info;
    EXPECT_EQ(::lstat(env.Host(path).c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  void Symlink(const std::string& target_host, const std::string& link) {
    ASSERT_EQ(::symlink(target_host.c_str(), env.Host(link).c_str()), 0);
  }
#endif

  TestEnv env;
};

#ifndef _WIN32
// POSIX only: the file-size limit of a process (Windows has none).
// A disk that fills up midway: the real file-size limit makes the system write a part and
// then refuse; the append is cut back to the old length and the failure reported.
TEST_F(FileSafetyTest, AppendCutShortByTheFileSizeLimitLeavesTheOldBytes) {
  env.WriteFile("C:\\f", "old=1\r\n");
  auto file = env.OpenForAppending("C:\\f");
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  limited.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  bool failed = false;
  try {
    file->Append("newkey=newvalue\r\n");
  } catch (const VekError& error) {
    failed = true;
    EXPECT_NE(std::string(error.what()).find(env.Host("C:\\f")), std::string::npos) << error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_TRUE(failed);
  EXPECT_EQ(env.ReadFile("C:\\f"), "old=1\r\n");
}
#endif

// The same through the test host, at every length a write can be cut to, and with the
// cut itself failing: then the failure is still reported.
TEST_F(FileSafetyTest, ShortWriteAtAnyLengthIsCutBack) {
  FaultEnv faults(env);
  const std::string data = "key=value\r\n";
  for (size_t keep = 0; keep < data.size(); ++keep) {
    env.WriteFile("C:\\f", "a=1\r\n");
    faults.ClearFaults();
    faults.CutWriteShort(1, keep);
    EXPECT_THROW(faults.OpenForAppending("C:\\f")->Append(data), VekError) << keep;
    EXPECT_EQ(env.ReadFile("C:\\f"), "a=1\r\n") << keep;
  }
  env.WriteFile("C:\\f", "a=1\r\n");
  faults.ClearFaults();
  faults.CutWriteShort(1, 4);
  faults.FailCall(Op::kCutBack, 1);
  EXPECT_THROW(faults.OpenForAppending("C:\\f")->Append(data), VekError);
  EXPECT_EQ(env.ReadFile("C:\\f"), "a=1\r\nkey=");
}

TEST_F(FileSafetyTest, OnlyDoesNotExistIsAbsence) {
  env.WriteFile("C:\\file", "x");
  EXPECT_FALSE(env.Stat("C:\\missing").exists);
  EXPECT_FALSE(env.Stat("C:\\missing\\below").exists);
  EXPECT_FALSE(env.Stat("C:\\file\\below").exists);  // a file on the way: ENOTDIR
#ifndef _WIN32
  // A link that points at itself cannot be resolved: an error, not "absent".
  Symlink(env.Host("C:\\loop"), "C:\\loop");
  try {
    env.Stat("C:\\loop");
    FAIL() << "no error";
  } catch (const VekError& error) {
    EXPECT_EQ(error.path(), "C:\\loop");
    EXPECT_EQ(error.host_path(), env.root() + "/C/loop");
    EXPECT_NE(std::string(error.what()).find("symbolic links"), std::string::npos) << error.what();
  }
  EXPECT_THROW(env.FileExists("C:\\loop"), VekError);
#endif
  // The listed name of a file: "" only where nothing (or no ordinary file) is there.
  EXPECT_EQ(env.ListedName("C:\\FILE"), "file");
  for (const char* absent : {"C:\\missing", "C:\\file\\below", "C:\\"}) {
    EXPECT_EQ(env.ListedName(absent), "") << absent;
  }
#ifndef _WIN32
  try {
    env.ListedName("C:\\loop");
    FAIL() << "an unresolvable link taken for absence";
  } catch (const VekError& error) {
    EXPECT_EQ(error.path(), "C:\\loop");
    EXPECT_EQ(error.host_path(), env.root() + "/C/loop");
  }
#endif
}

#ifndef _WIN32
// POSIX only: symbolic links, mode bits and the system's wording of errors.

// A link at the last component is refused by every opening, for reading as for writing:
// a link planted in a shared folder must neither publish the file it points at nor have
// a write land there.
TEST_F(FileSafetyTest, NoOpeningFollowsALink) {
  env.WriteFile("C:\\target", "mine\r\n");
  Symlink(env.Host("C:\\target"), "C:\\side.bad");
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> openings = {
      {"OpenForReading", [this](const std::string& p) { env.OpenForReading(p); }},
      {"OpenForAppending", [this](const std::string& p) { env.OpenForAppending(p); }},
      {"OpenEmpty", [this](const std::string& p) { env.OpenEmpty(p); }},
      {"OpenForUpdate", [this](const std::string& p) { env.OpenForUpdate(p); }},
      {"LockExistingFile", [this](const std::string& p) { env.LockExistingFile(p); }},
  };
  for (const auto& [label, open] : openings) {
    try {
      open("C:\\side.bad");
      ADD_FAILURE() << label << " followed a link";
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kPermissionDenied) << label;
      EXPECT_NE(std::string(error.what()).find("link"), std::string::npos) << label << ": " << error.what();
    }
  }
  EXPECT_EQ(env.CreateExclusive("C:\\side.bad"), nullptr);
  Symlink(env.Host("C:\\none"), "C:\\dangling");
  EXPECT_EQ(env.CreateExclusive("C:\\dangling"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(env.Host("C:\\none")));
  EXPECT_EQ(env.ReadFile("C:\\target"), "mine\r\n");
}

// A link planted where a lock file is made is refused, whether it points at nothing (the
// lock would create its target) or at a file (the lock would hold that one).
TEST_F(FileSafetyTest, LockingNeverFollowsALink) {
  env.WriteFile("C:\\target", "mine\r\n");
  Symlink(env.Host("C:\\none"), "C:\\dangling");
  Symlink(env.Host("C:\\target"), "C:\\pointing");
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> locks = {
      {"LockFile", [this](const std::string& p) { env.LockFile(p); }},
      {"TryLockFile", [this](const std::string& p) { env.TryLockFile(p); }},
  };
  for (const auto& [label, lock] : locks) {
    for (const char* link : {"C:\\dangling", "C:\\pointing"}) {
      try {
        lock(link);
        ADD_FAILURE() << label << " followed " << link;
      } catch (const VekError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::kPermissionDenied) << label << " " << error.what();
      }
    }
  }
  EXPECT_FALSE(std::filesystem::exists(env.Host("C:\\none")));
  EXPECT_EQ(env.ReadFile("C:\\target"), "mine\r\n");
  // A missing file is created for its lock; a missing folder is a path failure.
  EXPECT_NE(env.LockFile("C:\\fresh"), nullptr);
  EXPECT_TRUE(env.FileExists("C:\\fresh"));
  try {
    env.LockFile("C:\\NoFolder\\fresh");
    FAIL();
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kPathNotFound);
  }
}

TEST_F(FileSafetyTest, ReplacementTakesTheTargetsModeAndNeverALinksTarget) {
  const mode_t saved = ::umask(022);
  env.WriteFile("C:\\D\\Bank", "k=v\r\n");
  ::chmod(env.Host("C:\\D\\Bank").c_str(), 0600);
  env.WriteFile("C:\\elsewhere", "theirs");
  // A link planted at the hidden name, and a leftover of an earlier run.
  Symlink(env.Host("C:\\elsewhere"), "C:\\D\\.Bank.rewrite");
  Replacement first = CreateReplacement(env, "C:\\D\\Bank", ".rewrite");
  first.file->Append("new");
  EXPECT_EQ(first.path, "C:\\D\\.Bank.rewrite");
  EXPECT_EQ(Mode(first.path), 0600u);
  EXPECT_EQ(env.ReadFile("C:\\elsewhere"), "theirs");
  Replacement second = CreateReplacement(env, "C:\\D\\Bank", ".rewrite");
  EXPECT_EQ(env.ReadFile(second.path), "");
  // A copy of a file stays as private as it, whatever the umask would allow.
  ::chmod(env.Host("C:\\D\\Bank").c_str(), 0640);
  EXPECT_NE(env.CreateExclusiveLike("C:\\TEMP\\copy", "C:\\D\\Bank"), nullptr);
  EXPECT_EQ(Mode("C:\\TEMP\\copy"), 0640u);
  EXPECT_NE(env.CreateExclusiveLike("C:\\TEMP\\plain", "C:\\D\\None"), nullptr);
  EXPECT_EQ(Mode("C:\\TEMP\\plain"), 0644u);
  ::umask(saved);
}

// A file created locked is held from its creation on, as private as its model, and never
// made through a link.
TEST_F(FileSafetyTest, FileCreatedLockedIsHeldAndNoMoreReadableThanItsModel) {
  const mode_t saved = ::umask(022);
  env.WriteFile("C:\\D\\Bank", "k=v\r\n");
  ::chmod(env.Host("C:\\D\\Bank").c_str(), 0600);
  env.CreateFolders("C:\\TEMP");
  auto held = env.CreateExclusiveLocked("C:\\TEMP\\swap", "C:\\D\\Bank");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Mode("C:\\TEMP\\swap"), 0600u);
  EXPECT_EQ(env.TryLockFile("C:\\TEMP\\swap"), nullptr);
  EXPECT_EQ(env.CreateExclusiveLocked("C:\\TEMP\\swap", "C:\\D\\Bank"), nullptr);
  Symlink(env.Host("C:\\none"), "C:\\TEMP\\link");
  EXPECT_EQ(env.CreateExclusiveLocked("C:\\TEMP\\link", "C:\\D\\None"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(env.Host("C:\\none")));
  held.reset();
  EXPECT_NE(env.TryLockFile("C:\\TEMP\\swap"), nullptr);
  ::umask(saved);
}

// Errors name the system path, the host path it maps to and the system's reason (POSIX's
// wording).
TEST_F(FileSafetyTest, ErrorsNameBothPathsAndTheReason) {
  try {
    env.OpenForReading("C:\\NoFolder\\Bank");
    FAIL();
  } catch (const VekError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("C:\\NoFolder\\Bank"), std::string::npos) << message;
    EXPECT_NE(message.find(env.root() + "/C/NoFolder/Bank"), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  }
  env.WriteFile("C:\\ro", "k=v\r\n");
  ::chmod(env.Host("C:\\ro").c_str(), 0444);
  if (::geteuid() != 0) {  // the superuser may write anyway
    auto locked = env.LockExistingFile("C:\\ro");
    ASSERT_NE(locked, nullptr);
    try {
      locked->WriteAt(0, "K");
      FAIL();
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kPermissionDenied) << error.what();
      EXPECT_NE(std::string(error.what()).find("Permission denied"), std::string::npos) << error.what();
    }
  }
}
#endif

}  // namespace
}  // namespace vek
