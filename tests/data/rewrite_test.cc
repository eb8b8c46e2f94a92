// Whole-databank rewrites never leave the databank missing, partial or mixed: not when a
// step fails, not when the process dies midway, and no key is lost when two processes
// write one databank at the same time.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>

#include "data/module_state.h"
#include "data/query.h"
#include "data/rewrite.h"
#include "data/set.h"
#include "platform/error.h"
#include "tests/data/data_fixture.h"
#include "tests/support/fault_env.h"

namespace vek::data {
namespace {

using testing::FaultEnv;
using testing::Op;

const char kBank[] = "C:\\DB\\Bank";
const char kSwap[] = "C:\\TEMP\\DSP.DB.Bank.TMP";

const std::string kOld = "a=1\r\ndrop=x\r\n\r\nb=2\r\nno entry\r\n";

class RewriteTest : public DataTest {
 protected:
  // Runs one rewrite of each kind from the old content.
  struct Operation {
    const char* label;
    std::function<void()> run;
    std::string result;
  };
  std::vector<Operation> Operations() {
    return {
        {"RemoveEntry", [] { RemoveEntry(kBank, "drop"); }, "a=1\r\nb=2\r\nno entry\r\n"},
        {"longer value", [] { Set(kBank, "a", "longer"); }, "drop=x\r\nb=2\r\nno entry\r\na=longer\r\n"},
    };
  }

  void Restore() {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    env.WriteFile(kBank, kOld);
    if (env.Stat(kSwap).exists) env.DeleteFile(kSwap);
  }

  // Every file in the databank's folder, hidden ones included.
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(env.Host("C:\\DB"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(RewriteTest, KeepsChosenLinesAddsTheLineAndLeavesNothingBehind) {
  env.WriteFile(kBank, "a=1\r\nb=2\rc=3\nd");
  const RewriteResult result =
      RewriteThroughSwap(kBank, kBank, [](std::string_view line) { return line != "b=2"; }, "e=5");
  EXPECT_TRUE(result.rewritten);
  EXPECT_EQ(env.ReadFile(kBank), "a=1\r\nc=3\nd\r\ne=5\r\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Bank"});
  EXPECT_FALSE(env.Stat(kSwap).exists);

  const RewriteResult missing = RewriteThroughSwap("C:\\DB\\None", "C:\\DB\\None", [](std::string_view) { return true; }, "x=1");
  EXPECT_FALSE(missing.rewritten);
  EXPECT_FALSE(env.Stat("C:\\DB\\None").exists);
}

TEST_F(RewriteTest, FailureAtAnyStepLeavesTheOldOrTheNewContent) {
  FaultEnv faults(env);
  ScopedEnv scoped(faults);
  for (const Operation& operation : Operations()) {
    for (int fail_at = 1;; ++fail_at) {
      Restore();
      faults.ClearFaults();
      faults.FailStep(fail_at);
      bool failed = false;
      try {
        operation.run();
      } catch (const VekError& error) {
        failed = true;
        EXPECT_EQ(error.kind(), ErrorKind::kIoError) << error.what();
      }
      faults.ClearFaults();
      const std::string content = env.ReadFile(kBank);
      EXPECT_TRUE(content == kOld || content == operation.result)
          << operation.label << ", step " << fail_at << ": " << content;
      // A failure is reported exactly when the change is absent.
      EXPECT_EQ(failed, content == kOld) << operation.label << ", step " << fail_at;
      if (!failed) {
        EXPECT_EQ(content, operation.result) << operation.label;
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Bank"});
        break;
      }
      // Nothing but the databank is left beside it, and it reads as a whole.
      EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Bank"}) << operation.label << ", step " << fail_at;
      EXPECT_EQ(Query(kBank, "b"), "2");
    }
  }
}

#ifndef _WIN32
// POSIX only for now: the process runs as a fork of this test. (The Windows host ran the
// same steps in child processes started afresh before the tests moved to FaultEnv.)
TEST_F(RewriteTest, ProcessEndingAtAnyStepLeavesTheOldOrTheNewContent) {
  FaultEnv stepping(env);
  for (const Operation& operation : Operations()) {
    for (int die_at = 1;; ++die_at) {
      Restore();
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ScopedEnv scoped(stepping);
        int steps = 0;
        stepping.before_step = [&](Op, const std::string&) {
          if (++steps == die_at) ::_exit(3);
        };
        try {
          operation.run();
        } catch (...) {
          ::_exit(4);
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      const std::string content = env.ReadFile(kBank);
      EXPECT_TRUE(content == kOld || content == operation.result)
          << operation.label << ", step " << die_at << ": " << content;
      // Leftovers of the ended process are hidden: the folder lists the databank only.
      EXPECT_EQ(env.ListFiles("C:\\DB\\*"), std::vector<std::string>{"Bank"});
      if (WEXITSTATUS(status) == 0) {
        EXPECT_EQ(content, operation.result) << operation.label;
        break;
      }
      ASSERT_EQ(WEXITSTATUS(status), 3) << operation.label << ", step " << die_at;
    }
  }
  // A rewrite after an ended one takes the swap file it left as left over.
  Restore();
  env.WriteFile(kSwap, kOld);
  Set(kBank, "b", "much longer");
  EXPECT_FALSE(env.Stat(kSwap).exists);
  EXPECT_EQ(env.ReadFile(kBank), "a=1\r\ndrop=x\r\nno entry\r\nb=much longer\r\n");
}
#endif

TEST_F(RewriteTest, SwapFileTakenOverMeanwhileIsLeftToItsNewOwner) {
#ifdef _WIN32
  // The Windows host cannot hold a deleted file's number (its identity) without holding
  // its name as well, and under Wine, as on a Samba share, a file made next may take the
  // number over.
  GTEST_SKIP() << "a file's identity may pass to the next file made on this host";
#endif
  FaultEnv stepping(env);
  ScopedEnv scoped(stepping);
  Restore();
  // While this rewrite runs, another process removes its swap file as left over and
  // takes the path for its own turn.
  stepping.before_step = [&](Op op, const std::string& path) {
    if (op == Op::kCreateExclusive && path != kSwap) {
      env.DeleteFile(kSwap);
      env.WriteFile(kSwap, "theirs");
    }
  };
  RemoveEntry(kBank, "drop");
  stepping.before_step = nullptr;
  EXPECT_EQ(env.ReadFile(kBank), "a=1\r\nb=2\r\nno entry\r\n");
  EXPECT_EQ(env.ReadFile(kSwap), "theirs");
}

#ifndef _WIN32
// POSIX only for now: the process runs as a fork of this test. (The Windows host ran the
// same steps in child processes started afresh before the tests moved to FaultEnv.)
TEST_F(RewriteTest, TwoProcessesWritingAtOnceLoseNoKey) {
  env.WriteFile(kBank, "start=1\r\n");
  FaultEnv real_clock(env);
  real_clock.real_clock = true;
  constexpr int kRounds = 150;
  // One process appends and now and then rewrites; the other inscribes and rewrites.
  const std::function<void()> writers[] = {
      [] {
        for (int i = 0; i < kRounds; ++i) {
          Set(kBank, "A" + std::to_string(i), "a" + std::to_string(i));
          if (i % 10 == 0) RemoveEntry(kBank, "absent");
        }
      },
      [] {
        for (int i = 0; i < kRounds; ++i) {
          Set(kBank, "B" + std::to_string(i), "x");
          Set(kBank, "B" + std::to_string(i), "y");
          Set(kBank, "B" + std::to_string(i), "b" + std::to_string(i));
        }
      },
  };
  std::vector<pid_t> children;
  for (const auto& writer : writers) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ScopedEnv scoped(real_clock);
      ResetDataModule();
      DataModule().DatabankTempDir = "C:\\TEMP";
      try {
        writer();
      } catch (...) {
        ::_exit(4);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ResetDataModule();
  DataModule().DatabankTempDir = "C:\\TEMP";
  DataModule().CachingOff = true;
  EXPECT_EQ(Query(kBank, "start"), "1");
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(Query(kBank, "A" + std::to_string(i)), "a" + std::to_string(i));
    EXPECT_EQ(Query(kBank, "B" + std::to_string(i)), "b" + std::to_string(i));
  }
}
#endif

}  // namespace
}  // namespace vek::data
