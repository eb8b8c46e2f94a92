// Swap paths and the wait for a swap file in the way, timed with the fake clock.
#include <gtest/gtest.h>

#include <functional>

#include "data/module_state.h"
#include "data/swap.h"
#include "tests/data/data_fixture.h"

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

// The test host whose sleeps also run a hook, as another process acting meanwhile.
class HookedEnv : public EnvWrapper {
 public:
  explicit HookedEnv(testing::TestEnv& env) : EnvWrapper(env), env_(env) {}
  void SleepMilliseconds(int milliseconds) override {
    env_.SleepMilliseconds(milliseconds);
    slept += milliseconds / 1000.0;
    if (on_sleep) on_sleep(slept);
  }
  double slept = 0;
  std::function<void(double)> on_sleep;

 private:
  testing::TestEnv& env_;
};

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
  HookedEnv hooked;
  ScopedEnv scoped;
};

TEST_F(SwapWaitTest, FreePathIsReturnedAtOnce) {
  env.DeleteFile(kSwap);
  DataModule().IOLogOn = true;
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_EQ(hooked.slept, 0);
  EXPECT_EQ(DataModule().LastSwapConflict, "");
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"Database [C:\\DB\\Bank] ==>> allocated swap [C:\\TEMP\\DSP.DB.Bank.TMP]"});
}

TEST_F(SwapWaitTest, WaitsForTheOwnerAndLogsAboutOnceASecond) {
  DataModule().IOLogOn = true;
  hooked.on_sleep = [this](double slept) {
    if (slept >= 3 && env.Exists(kSwap)) env.DeleteFile(kSwap);
  };
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_NEAR(hooked.slept, 3, 0.01);
  EXPECT_EQ(DataModule().LastSwapConflict, kSwap);
  const int waiting = CountLog("!!! Swap conflict [C:\\TEMP\\DSP.DB.Bank.TMP] Waiting...");
  EXPECT_GE(waiting, 2);
  EXPECT_LE(waiting, 3);
  EXPECT_EQ(CountLog("!!! Swap conflict [C:\\TEMP\\DSP.DB.Bank.TMP] TIMEOUT. File removed."), 0);
  EXPECT_EQ(env.ReadFile(kBank), "k=v\r\n");
}

TEST_F(SwapWaitTest, LeftoverIsDeletedAfterMoreThanSevenSecondsEvenWithTheLogOff) {
  // An earlier call met the same path: this call still times its own wait.
  DataModule().LastSwapConflict = kSwap;
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_GT(hooked.slept, 7);
  EXPECT_LT(hooked.slept, 7.1);
  EXPECT_FALSE(env.Exists(kSwap));
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"!!! Swap conflict [C:\\TEMP\\DSP.DB.Bank.TMP] TIMEOUT. File removed."});
  EXPECT_EQ(env.ReadFile(kBank), "k=v\r\n");
}

TEST_F(SwapWaitTest, LeftoverOfAMissingDatabankIsMovedBack) {
  env.WriteFile(kSwap, "k=only copy\r\n");
  // The databank disappears while the call waits: the swap file holds its data.
  hooked.on_sleep = [this](double) {
    if (env.Exists(kBank)) env.DeleteFile(kBank);
  };
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_FALSE(env.Exists(kSwap));
  EXPECT_EQ(env.ReadFile(kBank), "k=only copy\r\n");
}

TEST_F(SwapWaitTest, MidnightEndsTheWait) {
  LocalDateTime late;
  late.year = 2003;
  late.month = 7;
  late.day = 5;
  late.hour = 23;
  late.minute = 59;
  late.second = 59;
  late.nanosecond = 500000000;
  env.SetNow(late);
  EXPECT_EQ(AllocateSwap(kBank), kSwap);
  EXPECT_LT(hooked.slept, 0.6);
  EXPECT_FALSE(env.Exists(kSwap));
}

}  // namespace
}  // namespace vek::data
