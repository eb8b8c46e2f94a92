// Swap paths and the wait for a swap file in the way, timed with the fake clock.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>

#include "data/module_state.h"
#include "data/set.h"
#include "data/swap.h"
#include "platform/error.h"
#include "tests/data/data_fixture.h"
#include "tests/support/fault_env.h"

namespace vek::data {
namespace {

using SwapTest = DataTest;

TEST_F(SwapTest, SwapPathFromFolderNameAndListedFileName) {
  env.WriteFile("C:\\Apps\\Board\\BrvData", "");
  env.WriteFile("C:\\FileLoc", "");
  env.WriteFile("D:\\Bank", "");
  struct Case {
    const char* name;
    const char* swap;
  } cases[] = {
      {"C:\\Apps\\Board\\BrvData", "C:\\TEMP\\DSP.Board.BrvData.TMP"},
      {"C:\\Apps\\Board\\brvdata", "C:\\TEMP\\DSP.Board.BrvData.TMP"},
      {"C:/Apps/Board/BrvData", "C:\\TEMP\\DSP.Board.BrvData.TMP"},
      {"C:\\FileLoc", "C:\\TEMP\\DSP.Root.FileLoc.TMP"},
      {"c:\\FileLoc", "C:\\TEMP\\DSP.c.FileLoc.TMP"},
      {"C:\\Apps\\Board\\NewBank", "C:\\TEMP\\DSP.Board..TMP"},
      {"D:\\Bank", "C:\\TEMP\\DSP.D.Bank.TMP"},
      {"NoFolder", "C:\\TEMP\\DSP.Root..TMP"},
      {"\\Bank", "C:\\TEMP\\DSP.Root..TMP"},
  };
  for (const Case& c : cases) EXPECT_EQ(SwapPath(c.name), c.swap) << c.name;
}

class SwapWaitTest : public SwapTest {
 protected:
  SwapWaitTest() : hooked(env), scoped(hooked) {
    env.WriteFile(kBank, "k=v\r\n");
    env.WriteFile(kSwap, "k=v\r\n");
  }
  int CountLog(const std::string& text) {
    int count = 0;
    for (const std::string& line : LogTexts()) count += line == text;
    return count;
  }

  static constexpr const char* kBank = "C:\\DB\\Bank";
  static constexpr const char* kSwap = "C:\\TEMP\\DSP.DB.Bank.TMP";
  testing::FaultEnv hooked;
  ScopedEnv scoped;
};

TEST_F(SwapWaitTest, FreePathIsReturnedAtOnce) {
  env.DeleteFile(kSwap);
  DataModule().IOLogOn = true;
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_EQ(hooked.slept_seconds, 0);
  EXPECT_EQ(DataModule().LastSwapConflict, "");
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"Database [C:\\DB\\Bank] ==>> allocated swap [C:\\TEMP\\DSP.DB.Bank.TMP]"});
}

TEST_F(SwapWaitTest, WaitsForTheOwnerAndLogsAboutOnceASecond) {
  DataModule().IOLogOn = true;
  auto owner = env.LockFile(kSwap);
  hooked.after_sleep = [&](double slept) {
    if (slept >= 3 && env.Exists(kSwap)) {
      env.DeleteFile(kSwap);
      owner.reset();
    }
  };
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_NEAR(hooked.slept_seconds, 3, 0.01);
  EXPECT_EQ(DataModule().LastSwapConflict, kSwap);
  const int waiting = CountLog("!!! Swap conflict [C:\\TEMP\\DSP.DB.Bank.TMP] Waiting...");
  EXPECT_GE(waiting, 2);
  EXPECT_LE(waiting, 3);
  EXPECT_EQ(CountLog("!!! Swap conflict [C:\\TEMP\\DSP.DB.Bank.TMP] TIMEOUT. File removed."), 0);
  EXPECT_EQ(env.ReadFile(kBank), "k=v\r\n");
}

// A swap file that no process holds was left by a rewrite that stopped: it is taken at
// once, without a wait.
TEST_F(SwapWaitTest, LeftoverThatNobodyHoldsIsDeletedAtOnceEvenWithTheLogOff) {
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_EQ(hooked.slept_seconds, 0);
  EXPECT_FALSE(env.Exists(kSwap));
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"!!! Swap conflict [C:\\TEMP\\DSP.DB.Bank.TMP] TIMEOUT. File removed."});
  EXPECT_EQ(env.ReadFile(kBank), "k=v\r\n");
}

TEST_F(SwapWaitTest, LeftoverOfAMissingDatabankIsKeptAsideNeverMadeADatabank) {
  // Databanks of this name in other folders share the swap path, so whose data a
  // leftover holds is unknown: it is kept beside itself and the place logged, and the
  // caller's databank stays missing.
  env.WriteFile(kSwap, "k=only copy\r\n");
  // The databank goes after the swap path was taken from its name.
  hooked.before_step = [this](testing::Op op, const std::string&) {
    if (op == testing::Op::kTryLockFile && env.Exists(kBank)) env.DeleteFile(kBank);
  };
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_FALSE(env.Exists(kSwap));
  EXPECT_FALSE(env.Exists(kBank));
  const std::vector<std::string> kept = env.ListFiles("C:\\TEMP\\DSP.DB.Bank.TMP.*");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(env.ReadFile("C:\\TEMP\\" + kept[0]), "k=only copy\r\n");
  const std::vector<std::string> log = LogTexts();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "!!! Swap conflict [C:\\TEMP\\DSP.DB.Bank.TMP] TIMEOUT. File removed.");
  EXPECT_EQ(log[1], "!!! Swap conflict [C:\\TEMP\\DSP.DB.Bank.TMP] its databank is missing: content kept as [C:\\TEMP\\" +
                        kept[0] + "]");
}

// A swap file that a process holds belongs to a rewrite under way, however slow: it is
// never removed, and a wait that outlasts any rewrite fails instead of going on.
TEST_F(SwapWaitTest, HeldSwapIsNeverTakenForALeftover) {
  const auto live_rewrite = env.LockFile(kSwap);
  try {
    AllocateSwap(kBank);
    FAIL() << "the wait ended";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kFileInUse) << error.what();
  }
  EXPECT_GT(hooked.slept_seconds, 100);
  EXPECT_EQ(env.ReadFile(kSwap), "k=v\r\n");
  // Its rewrite ends (and removes it) while another waits: that wait then goes on.
  hooked.slept_seconds = 0;
  hooked.after_sleep = [&](double slept) {
    if (slept >= 20 && env.Exists(kSwap)) env.DeleteFile(kSwap);
  };
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_NEAR(hooked.slept_seconds, 20, 0.01);
}

// The bound is time, not a count of polls: polls slowed by a loaded machine or a slow
// file server do not stretch it.
TEST_F(SwapWaitTest, HeldSwapWaitEndsOnTimeHoweverSlowThePolls) {
  const auto live_rewrite = env.LockFile(kSwap);
  env.advance_per_timer_read = 0.05;
  const int64_t start = env.SteadyNanoseconds();
  EXPECT_THROW(AllocateSwap(kBank), VekError);
  const double waited = (env.SteadyNanoseconds() - start) / 1e9;
  EXPECT_GT(waited, 120);
  EXPECT_LT(waited, 130);
}

// What stands at the swap path and is not an ordinary file is no rewrite's swap file and
// never goes away by itself: the allocation fails at once, without waiting, and so does
// the rewrite that needed it (which would otherwise try the same name without end).
TEST_F(SwapWaitTest, WhatIsNoSwapFileIsNeverWaitedOn) {
  std::vector<std::pair<const char*, std::function<void(const std::string&)>>> plants = {
      {"folder", [](const std::string& host) { std::filesystem::create_directory(host); }},
  };
#ifndef _WIN32
  // POSIX only: symbolic links and FIFOs.
  env.WriteFile("C:\\Elsewhere", "theirs\r\n");
  plants.push_back({"dangling link", [this](const std::string& host) {
                      ASSERT_EQ(::symlink((env.root() + "/none").c_str(), host.c_str()), 0);
                    }});
  plants.push_back({"link to a file", [this](const std::string& host) {
                      ASSERT_EQ(::symlink(env.Host("C:\\Elsewhere").c_str(), host.c_str()), 0);
                    }});
  plants.push_back({"FIFO", [](const std::string& host) { ASSERT_EQ(::mkfifo(host.c_str(), 0600), 0); }});
#endif
  const std::string host = env.Host(kSwap);
  for (const auto& [label, plant] : plants) {
    std::filesystem::remove(host);
    plant(host);
    try {
      AllocateSwap(kBank);
      ADD_FAILURE() << label << ": allocated";
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kPermissionDenied) << label << ": " << error.what();
    }
    EXPECT_EQ(hooked.slept_seconds, 0) << label;
    EXPECT_THROW(Set(kBank, "k", "a much longer value"), VekError) << label;
    EXPECT_EQ(env.ReadFile(kBank), "k=v\r\n") << label;
  }
#ifndef _WIN32
  EXPECT_EQ(env.ReadFile("C:\\Elsewhere"), "theirs\r\n");
#endif
}

// The clock's turn at midnight ends the 7 seconds at once, but a swap file that its
// rewrite holds is still waited for.
TEST_F(SwapWaitTest, MidnightLeavesAHeldSwapWaitedFor) {
  LocalDateTime late;
  late.year = 2003;
  late.month = 7;
  late.day = 5;
  late.hour = 23;
  late.minute = 59;
  late.second = 59;
  late.nanosecond = 500000000;
  env.SetNow(late);
  auto owner = env.LockFile(kSwap);
  hooked.after_sleep = [&](double slept) {
    if (slept >= 3 && env.Exists(kSwap)) {
      env.DeleteFile(kSwap);
      owner.reset();
    }
  };
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_NEAR(hooked.slept_seconds, 3, 0.01);
}

}  // namespace
}  // namespace vek::data
