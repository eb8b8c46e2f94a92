#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/file_numbers.h"
#include "platform/log_line.h"
#include "platform/path_mapping.h"
#include "platform/process_start.h"
#include "tests/support/test_env.h"
#include "tests/support/test_host.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>

#include "platform/env_posix_test_helper.h"
#include "platform/lock_wait.h"
#include "platform/stop_request.h"
#include "tests/support/kill_loop.h"
#endif

namespace vek {
namespace {

using testing::TestEnv;

TEST(PathMappingTest, LexicalRules) {
  const std::string folders[] = {"/drives/C", "/drives/D"};
  auto drive = [&folders](char letter) { return std::string_view(folders[letter == 'D' ? 1 : 0]); };
  struct Case {
    const char* path;
    const char* host;
  } cases[] = {
      {"C:\\FileLoc", "/drives/C/FileLoc"},
      {"c:\\a\\b", "/drives/C/a/b"},
      {"D:/x/y", "/drives/D/x/y"},
      {"C:\\", "/drives/C"},
      {"C:\\PROG\\\\BOARD", "/drives/C/PROG//BOARD"},
      {"\\TEMP\\x", "/drives/C/TEMP/x"},
      {"/tmp/a\\b", "/tmp/a/b"},
      {"BOARD", "BOARD"},
      {"sub\\BOARD", "sub/BOARD"},
  };
  for (const auto& c : cases) EXPECT_EQ(MapPathLexically(c.path, drive), c.host) << c.path;
}

TEST(PathMappingTest, DriveFolderDefaultsUnderDataHome) {
  auto vars = [](const std::map<std::string, std::string>& values) {
    return [values](const std::string& name) {
      auto found = values.find(name);
      return found == values.end() ? std::string() : found->second;
    };
  };
  EXPECT_EQ(DriveFolderFromEnvironment('C', vars({{"VEK_DRIVE_C", "/x"}})), "/x");
  EXPECT_EQ(DriveFolderFromEnvironment('C', vars({{"XDG_DATA_HOME", "/d"}})), "/d/vek/drives/C");
  EXPECT_EQ(DriveFolderFromEnvironment('E', vars({{"HOME", "/h"}})), "/h/.local/share/vek/drives/E");
}

TEST(PathMappingTest, HiddenBesideKeepsTheFolder) {
  struct Case {
    const char* path;
    const char* hidden;
  } cases[] = {
      {"C:\\Data\\Board", "C:\\Data\\.Board.new"},
      {"C:Board", "C:.Board.new"},
      {"/tmp/x/Board", "/tmp/x/.Board.new"},
      {"Board", ".Board.new"},
  };
  for (const auto& c : cases) EXPECT_EQ(HiddenBeside(c.path, ".new"), c.hidden) << c.path;
}

TEST(PathMappingTest, Wildcards) {
  EXPECT_TRUE(MatchesWildcard("NODE7", "*"));
  EXPECT_TRUE(MatchesWildcard("DSP.Board.x.TMP", "dsp.*.tmp"));
  EXPECT_TRUE(MatchesWildcard("ab", "a?"));
  EXPECT_FALSE(MatchesWildcard("abc", "a?"));
  EXPECT_FALSE(MatchesWildcard("abc", "*d"));
}

class EnvTest : public ::testing::Test {
 protected:
  TestEnv env;
};

TEST_F(EnvTest, ExactNameFirstThenCaseInsensitive) {
  env.WriteFile("C:\\Data\\Board", "x");
  EXPECT_TRUE(env.FileExists("C:\\Data\\Board"));
  EXPECT_TRUE(env.FileExists("c:\\DATA\\board"));
  EXPECT_EQ(env.ListedName("C:\\data\\BOARD"), "Board");
#ifndef _WIN32
  // With both spellings present, the exact one wins. (Windows keeps one file per name
  // whatever its case, so there both spellings name the same file.)
  std::ofstream(env.root() + "/C/Data/BOARD") << "yy";
  EXPECT_EQ(env.FileLength("C:\\Data\\BOARD"), 2);
  EXPECT_EQ(env.FileLength("C:\\Data\\Board"), 1);
#endif
  // Only letter case is ignored: blanks in a name still count.
  env.WriteFile("C:\\Data\\ x", "x");
  EXPECT_FALSE(env.FileExists("C:\\Data\\x "));
}

// A path asked again after its drive's variable changed maps through the new folder.
TEST_F(EnvTest, ADriveMovedDuringTheRunIsFollowed) {
  env.WriteFile("C:\\moved", "x");
  ASSERT_TRUE(HostEnv().Stat("C:\\moved").exists);
  const std::string first = testing::ProcessVariable("VEK_DRIVE_C");
  testing::SetProcessVariable("VEK_DRIVE_C", env.Host("D:\\"));
  const bool seen_in_d = HostEnv().Stat("C:\\moved").exists;
  std::filesystem::create_directories(env.Host("D:\\"));
  std::ofstream(env.Host("D:\\moved")) << "yy";
  const int64_t size_in_d = HostEnv().Stat("C:\\moved").size;
  testing::SetProcessVariable("VEK_DRIVE_C", first);
  EXPECT_FALSE(seen_in_d);
  EXPECT_EQ(size_in_d, 2);
  EXPECT_EQ(HostEnv().Stat("C:\\moved").size, 1);
}

TEST_F(EnvTest, FoldersAndHiddenFilesAreNotFiles) {
  env.CreateFolders("C:\\Data\\Sub");
  env.WriteFile("C:\\Data\\.hidden", "x");
  env.WriteFile("C:\\Data\\b", "x");
  env.WriteFile("C:\\Data\\A", "x");
  EXPECT_FALSE(env.FileExists("C:\\Data\\Sub"));
  EXPECT_FALSE(env.FileExists("C:\\Data\\.hidden"));
  EXPECT_FALSE(env.FileExists("C:\\Data\\missing"));
  EXPECT_FALSE(env.FileExists(""));
  EXPECT_EQ(env.ListFiles("C:\\Data\\*"), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(env.ListFiles("C:\\nowhere\\*"), std::vector<std::string>{});
}

TEST_F(EnvTest, MissingFileFailsWithFileNotFound) {
  try {
    env.FileLength("C:\\none");
    FAIL();
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kFileNotFound);
    EXPECT_EQ(error.path(), "C:\\none");
  }
  EXPECT_THROW(env.OpenForReading("C:\\none"), VekError);
}

TEST_F(EnvTest, AppendUpdateRenameDelete) {
  {
    auto file = env.OpenForAppending("C:\\f");
    file->Append("abc\r\n");
  }
  env.OpenForAppending("C:\\F")->Append("def");
  EXPECT_EQ(env.ReadFile("C:\\f"), "abc\r\ndef");
  {
    auto file = env.OpenForUpdate("C:\\f");
    EXPECT_EQ(file->ReadAt(1, 2), "bc");
    file->WriteAt(5, "D");
  }
  EXPECT_EQ(env.OpenForReading("C:\\f")->ReadAll(), "abc\r\nDef");
  env.RenameFile("C:\\f", "C:\\g");
  EXPECT_FALSE(env.FileExists("C:\\f"));
  env.DeleteFile("C:\\g");
  EXPECT_FALSE(env.FileExists("C:\\g"));
  EXPECT_NE(env.CreateExclusive("C:\\h"), nullptr);
  EXPECT_EQ(env.CreateExclusive("C:\\h"), nullptr);
}

TEST_F(EnvTest, ModificationTimeHasSubSecondResolution) {
  env.WriteFile("C:\\f", "a");
  const std::string host = env.Host("C:\\f");
  testing::SetModifiedTime(host, 1000000000200);
  const int64_t first = env.Stat("C:\\f").modified_ns;
  testing::SetModifiedTime(host, 1000000000300);
  EXPECT_NE(env.Stat("C:\\f").modified_ns, first);
}

#ifndef _WIN32
// A program started with standard input closed: a file it opens must not take descriptor
// 0, where anything meant for that stream would land in the file.
TEST_F(EnvTest, AFileNeverOpensOnAStandardDescriptor) {
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDIN_FILENO);
  {
    const auto file = env.OpenForAppending("C:\\stray");
    file->Append("kept");
    const char stray[] = "stray";
    (void)!::write(STDIN_FILENO, stray, sizeof stray - 1);
  }
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(env.ReadFile("C:\\stray"), "kept");
}
#endif

TEST_F(EnvTest, FileNumbersAreTheLowestFree) {
  const int base = LowestFreeFileNumber();
  env.WriteFile("C:\\a", "");
  auto first = env.OpenForReading("C:\\a");
  auto second = env.OpenForAppending("C:\\b");
  EXPECT_EQ(first->number(), base);
  EXPECT_EQ(second->number(), base + 1);
  first.reset();
  auto third = env.OpenForAppending("C:\\c");
  EXPECT_EQ(third->number(), base);
}

TEST_F(EnvTest, LogLineUsesTheClock) {
  env.advance_per_timer_read = 0;
  EXPECT_EQ(ComposeLogLine(env, "hi"), "07-05-2003 14:23:45| hi");
  env.Advance(0.25);
  EXPECT_EQ(ComposeLogLine(env, "hi"), "07-05-2003 14:23:45.25| hi");
}

TEST(ProcessStartTest, SplitsArgumentsWithQuotes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitCommandLine("a b  c"), (V{"a", "b", "c"}));
  EXPECT_EQ(SplitCommandLine("\"C:\\Program Files\\x.EXE\" -q \"\""), (V{"C:\\Program Files\\x.EXE", "-q", ""}));
  EXPECT_EQ(SplitCommandLine("  "), V{});
}

TEST_F(EnvTest, ExeFallsBackToTheBareExecutable) {
  env.WriteFile("C:\\Apps\\tool", "#!/bin/sh\n");
  const std::string host = env.Host("C:\\Apps\\tool");
  testing::MakeExecutable(host);
  std::vector<std::string> arguments;
  EXPECT_EQ(ProgramToStart(env, "C:\\Apps\\tool.EXE -x", arguments), host);
  EXPECT_EQ(arguments, (std::vector<std::string>{"C:\\Apps\\tool.EXE", "-x"}));
  EXPECT_THROW(ProgramToStart(env, "C:\\Apps\\other.EXE", arguments), VekError);
  EXPECT_THROW(ProgramToStart(env, "  ", arguments), VekError);
}

TEST_F(EnvTest, UnquotedProgramPathWithBlanksIsFound) {
  env.WriteFile("C:\\Program Files\\My App\\tool", "#!/bin/sh\n");
  const std::string host = env.Host("C:\\Program Files\\My App\\tool");
  testing::MakeExecutable(host);
  std::vector<std::string> arguments;
  EXPECT_EQ(ProgramToStart(env, "C:\\Program Files\\My App\\tool.EXE", arguments), host);
  EXPECT_EQ(arguments, (std::vector<std::string>{"C:\\Program Files\\My App\\tool.EXE"}));
  EXPECT_EQ(ProgramToStart(env, "C:\\Program Files\\My App\\tool.EXE 6 \"a b\"", arguments), host);
  EXPECT_EQ(arguments, (std::vector<std::string>{"C:\\Program Files\\My App\\tool.EXE", "6", "a b"}));
}

// A started program that makes the file arguments[0].
int MakeMarker(const std::vector<std::string>& arguments) {
  std::ofstream(arguments.at(0)) << "started";
  return 0;
}
const bool kMarkerRegistered = testing::RegisterChildRole("MakeMarker", MakeMarker);

TEST_F(EnvTest, StartedProgramRunsDetached) {
  // This test program, started again from a system path, makes the marker.
  const std::string marker = env.root() + "/started";
  env.CreateFolders("C:\\Apps");
  std::filesystem::copy_file(testing::TestProgramPath(), env.Host("C:\\Apps") + "/" + testing::ProgramFileName("tool"));
  testing::MakeExecutable(env.Host("C:\\Apps") + "/" + testing::ProgramFileName("tool"));
  {
    testing::StartedProgramsRunRole role("MakeMarker", {marker});
    HostEnv().StartProcess("C:\\Apps\\tool.EXE 6", 6);
  }
  for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(EnvTest, LockFollowsTheLiveFile) {
  env.WriteFile("C:\\q", "old");
  auto lock = env.LockFile("C:\\q");
  EXPECT_NE(lock, nullptr);
}

TEST_F(EnvTest, LockInAMissingFolderIsAPathFailure) {
  try {
    env.LockFile("C:\\Missing\\q");
    FAIL() << "locked a file in a missing folder";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kPathNotFound);
  }
}

TEST_F(EnvTest, LockExistingFileCreatesNothing) {
  EXPECT_EQ(env.LockExistingFile("C:\\absent"), nullptr);
  EXPECT_FALSE(env.Stat("C:\\absent").exists);
  env.CreateFolders("C:\\Folder");
  EXPECT_EQ(env.LockExistingFile("C:\\Folder"), nullptr);
  EXPECT_EQ(env.LockExistingFile("C:\\Missing\\q"), nullptr);
}

TEST_F(EnvTest, LockedFileGivesByteAccessAndStatus) {
  env.WriteFile("C:\\q", "old value");
  auto locked = env.LockExistingFile("c:\\Q");
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->ReadAt(4, 5), "value");
  EXPECT_EQ(locked->number(), 0);
  EXPECT_EQ(env.OpenForReading("C:\\q")->number(), LowestFreeFileNumber());
  locked->WriteAt(0, "new");
  const FileStatus status = locked->Status();
  EXPECT_EQ(status.size, 9);
  EXPECT_EQ(status.inode, env.Stat("C:\\q").inode);
  EXPECT_TRUE(status.IsOrdinaryFile());
  EXPECT_EQ(env.ReadFile("C:\\q"), "new value");
  env.WriteFile("C:\\.hidden", "x");
  EXPECT_TRUE(env.LockExistingFile("C:\\.hidden")->Status().hidden);
  // A file without write permission can still be locked and read.
  testing::MakeReadOnly(env.Host("C:\\q"));
  locked.reset();
  if (testing::PermissionsBind()) {
    EXPECT_EQ(env.LockExistingFile("C:\\q")->ReadAt(0, 3), "new");
  }
}

TEST_F(EnvTest, ReadAllAndReadSomeReadTheWholeFile) {
  std::string big(200000, 'x');
  big[131072] = 'y';
  // Large reads go through pieces of their own: several, the last one short.
  std::string large(700001, 'z');
  for (size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>('a' + i % 26);
  const auto read_each = [&] {
    for (const std::string& content : {std::string(), std::string("a\r\nb"), big, large}) {
      env.WriteFile("C:\\r", content);
      auto file = env.OpenForReading("C:\\r");
      EXPECT_EQ(file->ReadAll(), content);
      EXPECT_EQ(file->ReadAll(), "");
      // In pieces, each read going on where the last ended, until a read gives nothing.
      file = env.OpenForReading("C:\\r");
      std::string pieces;
      char buffer[65536];
      while (const size_t got = file->ReadSome(buffer, sizeof buffer)) pieces.append(buffer, got);
      EXPECT_EQ(pieces, content);
      EXPECT_EQ(file->ReadSome(buffer, sizeof buffer), 0u);
    }
  };
  read_each();
#ifndef _WIN32
  // Every read into fresh memory prepares its buffer, then none does.
  for (const size_t large_read : {size_t{1}, SIZE_MAX}) {
    SCOPED_TRACE(large_read);
    const size_t before = EnvPosixTestHelper::SetLargeReadBytes(large_read);
    read_each();
    EnvPosixTestHelper::SetLargeReadBytes(before);
  }
#endif
}

// A process that locks C:\q and ends.
int LockerOfQ(const std::vector<std::string>&) {
  TestEnv env(TestEnv::kInheritedDrives);
  return env.LockExistingFile("C:\\q") != nullptr ? 0 : 1;
}
const bool kLockerRegistered = testing::RegisterChildRole("LockerOfQ", LockerOfQ);

TEST_F(EnvTest, LockExistingFileExcludesOtherProcesses) {
  env.WriteFile("C:\\q", "");
  auto lock = env.LockExistingFile("C:\\q");
  ASSERT_NE(lock, nullptr);
  testing::ChildProcess locker("LockerOfQ", {});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_FALSE(locker.Ended(status)) << "the other process got the lock while this one held it";
  lock.reset();
  EXPECT_EQ(locker.Wait(), 0);
}

// A lock reuses the descriptor of the last lock of its file only while the path still
// names that file: another file renamed over it, or none there, is met as it is.
TEST_F(EnvTest, LockExistingFileMeetsAFileReplacedBehindItsBack) {
  env.WriteFile("C:\\q", "old");
  env.LockExistingFile("C:\\q").reset();
  std::ofstream(env.Host("C:\\n")) << "new!";
  std::filesystem::rename(env.Host("C:\\n"), env.Host("C:\\q"));
  auto locked = env.LockExistingFile("C:\\q");
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->ReadAt(0, 4), "new!");
  EXPECT_EQ(locked->StatusWhenLocked().inode, env.Stat("C:\\q").inode);
  EXPECT_EQ(locked->Status().inode, env.Stat("C:\\q").inode);
  locked.reset();
  std::filesystem::remove(env.Host("C:\\q"));
  EXPECT_EQ(env.LockExistingFile("C:\\q"), nullptr);
}

// The host's watch wakes as soon as its file changes (written by another thread, or
// replaced by a rename), not at changes of other files in its folder; with polling asked
// for it tells nothing and only paces.
TEST_F(EnvTest, WatchWakesOnChangesOfItsFileOnly) {
  env.WriteFile("C:\\w", "");
  const auto watch = HostEnv().WatchFile("C:\\w");
  ASSERT_TRUE(watch->notifies());
  env.WriteFile("C:\\other", "x");
  EXPECT_FALSE(watch->Wait(300));
  std::thread writer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HostEnv().OpenForAppending("C:\\w")->Append("x");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(watch->Wait(20000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  writer.join();
  while (watch->Wait(0)) {
  }
  env.WriteFile("C:\\n", "new");
  HostEnv().RenameFile("C:\\n", "C:\\w");
  EXPECT_TRUE(watch->Wait(20000));
  SetPollOnly(true);
  EXPECT_FALSE(HostEnv().WatchFile("C:\\w")->notifies());
  SetPollOnly(false);
}

// A watch on a folder wakes at a file made in it, written or removed, and not at
// changes elsewhere.
TEST_F(EnvTest, FolderWatchWakesOnChangesOfAnyOfItsFiles) {
  env.CreateFolders("C:\\users");
  const auto watch = HostEnv().WatchFolder("C:\\users");
  ASSERT_TRUE(watch->notifies());
  env.WriteFile("C:\\elsewhere", "x");
  EXPECT_FALSE(watch->Wait(300));
  const auto drain = [&] {
    while (watch->Wait(0)) {
    }
  };
  env.WriteFile("C:\\users\\NODE2", "");
  EXPECT_TRUE(watch->Wait(20000));
  drain();
  HostEnv().OpenForAppending("C:\\users\\NODE2")->Append("Brevant running=No\r\n");
  EXPECT_TRUE(watch->Wait(20000));
  drain();
  HostEnv().DeleteFile("C:\\users\\NODE2");
  EXPECT_TRUE(watch->Wait(20000));
  EXPECT_THROW(HostEnv().WatchFolder("C:\\missing"), VekError);
}

TEST_F(EnvTest, WrapperOfAWrapperForwardsToIt) {
  class Wrapper : public EnvWrapper {
   public:
    explicit Wrapper(TestEnv& env) : EnvWrapper(env) {}
  } wrapper(env);
  EXPECT_EQ(wrapper.ProgramFolder(), "C:\\PROG");
}

#ifndef _WIN32
// Another program's hold of the lock byte (2^62) of the hidden lock file beside a file,
// as the Windows host takes it with LockFileEx: an open-file-description lock of its own.
class ForeignLock {
 public:
  explicit ForeignLock(const std::string& lock_file) : fd_(::open(lock_file.c_str(), O_RDWR | O_CREAT, 0600)) {}
  ~ForeignLock() { ::close(fd_); }
  // Takes the byte when it is free.
  bool Take() { return Set(F_WRLCK); }
  void Release() { Set(F_UNLCK); }

 private:
  bool Set(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = off_t{1} << 62;
    range.l_len = 1;
    return ::fcntl(fd_, F_OFD_SETLK, &range) == 0;
  }
  int fd_;
};

// Every host takes one byte of the same hidden file beside the locked file, so that
// programs of both hosts on one folder exclude each other; the lock file stays for the
// next lock, and the byte is free once the lock ends.
TEST_F(EnvTest, LocksTakeTheByteOfTheLockFileBesideThatEveryHostTakes) {
  env.WriteFile("C:\\q", "");
  const std::string lock_file = env.Host("C:\\.q.lock");
  {
    auto held = env.LockExistingFile("C:\\q");
    ASSERT_TRUE(std::filesystem::exists(lock_file));
    EXPECT_FALSE(ForeignLock(lock_file).Take()) << "the other host got the lock while this one held it";
  }
  EXPECT_TRUE(std::filesystem::exists(lock_file));
  ForeignLock foreign(lock_file);
  ASSERT_TRUE(foreign.Take());
  EXPECT_EQ(env.TryLockFile("C:\\q"), nullptr);
  {
    ScopedLockWait short_wait(50);
    EXPECT_THROW(env.LockExistingFile("C:\\q"), VekError);
    EXPECT_THROW(env.LockFile("C:\\q"), VekError);
  }
  foreign.Release();
  EXPECT_NE(env.TryLockFile("C:\\q"), nullptr);
}

// A process keeps its lock file open from one lock to the next; a lock file removed or
// replaced meanwhile is not trusted: the next lock is taken on the one at the name,
// which another host may hold.
TEST_F(EnvTest, ALockFileReplacedBehindItsBackIsNotTrusted) {
  env.WriteFile("C:\\q", "");
  const std::string lock_file = env.Host("C:\\.q.lock");
  const std::map<std::string, std::function<void()>> changes = {
      {"removed", [&] { std::filesystem::remove(lock_file); }},
      {"replaced", [&] {
         std::ofstream(lock_file + ".new").close();
         std::filesystem::rename(lock_file + ".new", lock_file);
       }}};
  for (const auto& [change, make] : changes) {
    SCOPED_TRACE(change);
    env.LockExistingFile("C:\\q").reset();
    make();
    ForeignLock foreign(lock_file);
    ASSERT_TRUE(foreign.Take());
    {
      ScopedLockWait short_wait(50);
      EXPECT_THROW(env.LockExistingFile("C:\\q"), VekError) << "locked a lock file no longer at its name";
    }
    foreign.Release();
    EXPECT_NE(env.LockExistingFile("C:\\q"), nullptr);
  }
}

// The holder of a lock lets it go at once, even while a child forked meanwhile still has
// a copy of the lock file's descriptor.
TEST_F(EnvTest, ALockEndsWhileAForkedChildLives) {
  env.WriteFile("C:\\q", "");
  auto held = env.LockFile("C:\\q");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = testing::StartChild([&] {
    ::close(ready[1]);
    char byte = 0;
    // Waits until the parent has let the lock go and tried the byte.
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
  });
  held.reset();
  EXPECT_TRUE(ForeignLock(env.Host("C:\\.q.lock")).Take()) << "the lock lived on in the forked child";
  ::close(ready[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A process that may only read a file can no longer stall its writers: a lock it takes
// on the file itself (flock, as `flock -x FILE sleep 30` does) is not the writers' lock.
TEST_F(EnvTest, ALockOnTheFileItselfDoesNotStallTheWriters) {
  env.WriteFile("C:\\q", "");
  const int reader = ::open(env.Host("C:\\q").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
  EXPECT_NE(env.TryLockFile("C:\\q"), nullptr);
  EXPECT_NE(env.LockExistingFile("C:\\q"), nullptr);
  ::close(reader);
}

// A wait for a held lock ends at its bound, or at once on a stop request, with a
// file-in-use error that says which.
TEST_F(EnvTest, LockWaitsEndAtTheirBoundOrOnAStopRequest) {
  env.WriteFile("C:\\q", "");
  ForeignLock foreign(env.Host("C:\\.q.lock"));
  ASSERT_TRUE(foreign.Take());
  {
    ScopedLockWait bound(300);
    const auto start = std::chrono::steady_clock::now();
    try {
      env.LockExistingFile("C:\\q");
      FAIL() << "the lock was had while another held it";
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kFileInUse);
      EXPECT_NE(std::string(error.what()).find("held its lock for over 300 ms"), std::string::npos) << error.what();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  }
  // The default bound is two minutes; a stop request ends the wait long before.
  const pid_t child = testing::StartChild([this] {
    InstallStopRequestHandlers();
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::raise(SIGTERM);
    }).detach();
    try {
      env.LockFile("C:\\q");
    } catch (const VekError& error) {
      if (std::string(error.what()).find("stop request") != std::string::npos) return;
      throw;
    }
    throw std::runtime_error("the lock was had while another held it");
  });
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
#endif

#ifndef _WIN32
// An event loop can wait for a stop request instead of polling for it: the handle turns
// readable with the request, not before.
TEST(StopRequestTest, TheHandleTurnsReadableWithTheRequest) {
  const pid_t child = testing::StartChild([] {
    InstallStopRequestHandlers();
    pollfd handle{static_cast<int>(StopRequestHandle()), POLLIN, 0};
    if (handle.fd <= STDERR_FILENO) throw std::runtime_error("no handle above the standard descriptors");
    if (::poll(&handle, 1, 0) != 0) throw std::runtime_error("readable before any request");
    std::raise(SIGTERM);
    if (::poll(&handle, 1, 5000) != 1 || !StopRequested()) throw std::runtime_error("not readable after the request");
  });
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
#endif

#ifndef _WIN32
// A child forked after this process locked the file shares none of its descriptors'
// locks: the two still exclude each other.
TEST_F(EnvTest, LockExistingFileExcludesAForkedChild) {
  env.WriteFile("C:\\q", "parent");
  env.LockExistingFile("C:\\q").reset();
  const pid_t child = testing::StartChild([this] {
    auto lock = env.LockExistingFile("C:\\q");
    env.WriteFile("C:\\locked", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lock->WriteAt(0, "child!");
  });
  while (!env.Exists("C:\\locked")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto lock = env.LockExistingFile("C:\\q");
  EXPECT_EQ(lock->ReadAt(0, 6), "child!") << "this process had the lock while the child held it";
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A program that cannot read its own path fails rather than name a made-up folder or
// file: others would record and start what it names.
TEST(OwnPathTest, AnUnreadableOwnPathIsAnError) {
  const std::string before = EnvPosixTestHelper::SetOwnPathLink("/nonexistent/vek-own-path");
  EXPECT_THROW(HostEnv().ProgramFolder(), VekError);
  EXPECT_THROW(HostEnv().ExecutableBaseName(), VekError);
  EnvPosixTestHelper::SetOwnPathLink(before);
  EXPECT_FALSE(HostEnv().ProgramFolder().empty());
}

// Programs without a window show a notice on standard error, so that one that then
// waits (for the repair program, say) tells why. (The Windows host shows the system's
// message box instead.)
TEST(DesktopTest, NoticesWithoutAWindowGoToStandardError) {
  ::testing::internal::CaptureStderr();
  HostEnv().Desktop().ShowWarning("VEK STATUS subsystem", "too big.\r\n\r\nPress OK to begin.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "VEK STATUS subsystem: too big.\n\nPress OK to begin.\n");
}
#endif

}  // namespace
}  // namespace vek
