/*
 * Tests the activity log: how a log name becomes a file path, the timestamped line format, how
 * AppendLine resolves the caller's path, how StartUseLog treats the previous log, and where an
 * installed program logs. The fixture tests start with C:\PROG as the program folder and a fake
 * clock on a whole second.
 */
#include "file/activity_log.h"

#include <gtest/gtest.h>

#include "file/module_state.h"
#include "platform/files_folder.h"
#include "tests/file/file_fixture.h"
#include "tests/support/installed_env.h"

namespace vek::file {
namespace {

class ActivityLogTest : public FileFixture {};

// A bare name goes into the program folder, and ".log" is added only when the resulting path has
// no dot anywhere, so "run" under C:\PROG.D stays "run".
TEST_F(ActivityLogTest, NameRules) {
  struct Case {
    const char* program_folder;
    const char* name;
    const char* file;
  } cases[] = {
      {"C:\\PROG", "STATUS.log", "C:\\PROG\\STATUS.log"},
      {"C:\\PROG", "run", "C:\\PROG\\run.log"},
      {"C:\\PROG", "D:\\logs\\run.txt", "D:\\logs\\run.txt"},
      {"C:\\PROG", "D:\\logs\\run", "D:\\logs\\run.log"},
      // A dot anywhere in the path, the folder included, keeps ".log" off.
      {"C:\\PROG.D", "run", "C:\\PROG.D\\run"},
  };
  for (const auto& c : cases) {
    env_.SetProgramFolder(c.program_folder);
    env_.CreateFolders(c.program_folder);
    env_.CreateFolders("D:\\logs");
    WriteLog(c.name, "x");
    EXPECT_EQ(env_.ReadFile(c.file), "07-05-2003 14:23:45| x\r\n") << c.name;
  }
}

// A fraction of a second is printed only when the clock is off a whole second: +0.5 gives ".5",
// then +0.25 gives ".75". Text with its own CRLF is written as it is, and an empty text still
// gives a line.
TEST_F(ActivityLogTest, LineFormatFollowsTheClock) {
  WriteLog("STATUS.log", "whole second");
  env_.Advance(0.5);
  WriteLog("STATUS.log", "two\r\nlines");
  env_.Advance(0.25);
  WriteLog("STATUS.log", "");
  EXPECT_EQ(env_.ReadFile("C:\\PROG\\STATUS.log"),
            "07-05-2003 14:23:45| whole second\r\n"
            "07-05-2003 14:23:45.5| two\r\nlines\r\n"
            "07-05-2003 14:23:45.75| \r\n");
}

// The first call replaces the caller's relative name with the full path in the program folder, so
// the second call and the read both use that path.
TEST_F(ActivityLogTest, AppendLineLeavesTheResolvedPath) {
  std::string path = "Out.txt";
  AppendLine(&path, "a");
  AppendLine(&path, "b");
  EXPECT_EQ(path, "C:\\PROG\\Out.txt");
  EXPECT_EQ(env_.ReadFile(path), "a\r\nb\r\n");
}

TEST_F(ActivityLogTest, StartUseLogKeepsOrClearsThePreviousLog) {
  const std::string log = "C:\\PROG\\QFT_use.log";
  const std::string previous = "C:\\PROG\\QFT_use.log.x";
  struct Case {
    bool log_exists;
    bool previous_exists;
    bool keep;
    const char* previous_after;  // nullptr: no file
  } cases[] = {
      {false, false, true, nullptr},   {true, true, true, "current"}, {true, false, true, "current"},
      {false, true, true, nullptr},    {true, true, false, "older"},  {false, false, false, nullptr},
  };
  // With keep, the current log replaces the ".x" copy, and the copy is removed if there is no
  // current log. Without keep, the ".x" copy is left alone. Every case turns logging on and leaves
  // no current log.
  for (const auto& c : cases) {
    if (env_.Exists(log)) env_.DeleteFile(log);
    if (env_.Exists(previous)) env_.DeleteFile(previous);
    if (c.log_exists) env_.WriteFile(log, "current");
    if (c.previous_exists) env_.WriteFile(previous, "older");
    FileModule().UseLogOn = false;
    StartUseLog(c.keep);
    EXPECT_TRUE(FileModule().UseLogOn);
    EXPECT_FALSE(env_.Exists(log));
    EXPECT_EQ(env_.Exists(previous), c.previous_after != nullptr);
    if (c.previous_after != nullptr) {
      EXPECT_EQ(env_.ReadFile(previous), c.previous_after);
    }
  }
}

// A program that cannot write its own folder, as an installed one cannot, logs in the
// user's state folder.
TEST(InstalledActivityLogTest, LogsLandInTheStateFolder) {
  testing::InstalledEnv env;
  ScopedEnv scoped(env);
  // Both variables point at one folder, so the expected path under "vek" holds whichever variable
  // the platform reads.
  env.SetVariable("XDG_STATE_HOME", env.Host("C:\\State"));
  env.SetVariable("LOCALAPPDATA", env.Host("C:\\State"));
  ResetFileModule();
  FileModule().InterfaceTempDir = "C:\\TEMP";
  WriteLog("mylog", "hi");
  EXPECT_NE(env.ReadFile(env.Host("C:\\State") + "\\vek\\mylog.log").find("| hi\r\n"), std::string::npos);
  EXPECT_FALSE(env.Stat("C:\\PROG\\mylog.log").exists);
  // There is no fixture here to reset the module, so it is reset by hand so that the installed
  // settings do not reach later tests.
  ResetFileModule();
}

}  // namespace
}  // namespace vek::file
