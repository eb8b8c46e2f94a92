// Whole-databank rewrites never leave the databank missing, partial or mixed: not when a
// step fails, not when the process dies midway, and no key is lost when two processes
// write one databank at the same time.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/module_state.h"
#include "data/query.h"
#include "data/rewrite.h"
#include "data/set.h"
#include "platform/error.h"
#include "tests/data/data_fixture.h"
#include "tests/support/fault_env.h"
#include "tests/support/test_host.h"

namespace vek::data {
namespace {

using testing::FaultEnv;
using testing::Op;

const char kBank[] = "C:\\DB\\Bank";
const char kSwap[] = "C:\\TEMP\\DSP.DB.Bank.TMP";

const std::string kOld = "a=1\r\ndrop=x\r\n\r\nb=2\r\nno entry\r\n";

// One rewrite of each kind from the old content.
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

// In a process of its own, as a program has it: the test's drives, a fresh data module.
struct ChildSetUp {
  ChildSetUp() : env(testing::TestEnv::kInheritedDrives), stepping(env), scoped(stepping) {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
  }
  testing::TestEnv env;
  FaultEnv stepping;
  ScopedEnv scoped;
};

// Runs operation arguments[0] and ends the process at once, as a crash or a kill would,
// before its file step arguments[1]: exit status 3 when it ended there, 0 when the
// operation finished first, 4 when it failed.
int RewriteEndingAtStep(const std::vector<std::string>& arguments) {
  ChildSetUp child;
  const int die_at = std::stoi(arguments.at(1));
  int steps = 0;
  child.stepping.before_step = [&](Op, const std::string&) {
    if (++steps == die_at) testing::EndProcessNow(3);
  };
  try {
    Operations().at(std::stoul(arguments.at(0))).run();
  } catch (...) {
    return 4;
  }
  return 0;
}
const bool kRewriteEndingRegistered = testing::RegisterChildRole("RewriteEndingAtStep", RewriteEndingAtStep);

constexpr int kWriterRounds = 150;

// Writer arguments[0] of two that write one databank at once on the real clock: the
// first appends and now and then rewrites, the second inscribes and rewrites.
int WriteAtOnce(const std::vector<std::string>& arguments) {
  ChildSetUp child;
  child.stepping.real_clock = true;
  try {
    for (int i = 0; i < kWriterRounds; ++i) {
      if (arguments.at(0) == "0") {
        Set(kBank, "A" + std::to_string(i), "a" + std::to_string(i));
        if (i % 10 == 0) RemoveEntry(kBank, "absent");
      } else {
        Set(kBank, "B" + std::to_string(i), "x");
        Set(kBank, "B" + std::to_string(i), "y");
        Set(kBank, "B" + std::to_string(i), "b" + std::to_string(i));
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "writer %s: %s\n", arguments.at(0).c_str(), error.what());
    return 4;
  }
  return 0;
}
const bool kWriteAtOnceRegistered = testing::RegisterChildRole("WriteAtOnce", WriteAtOnce);

class RewriteTest : public DataTest {
 protected:
  void Restore() {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    env.WriteFile(kBank, kOld);
    if (env.Stat(kSwap).exists) env.DeleteFile(kSwap);
  }

  // Every file in the databank's folder, hidden ones included, but for the databank's
  // lock file, which stays for the next lock.
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(env.Host("C:\\DB"))) {
      if (entry.path().filename() != ".Bank.lock") names.push_back(entry.path().filename().string());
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

// A swap file that cannot be removed after the change is in place leaves the change
// standing and is told on standard error, with the I/O log on as with it off.
TEST_F(RewriteTest, SwapFileLeftBehindIsToldWhereTheCallerLooks) {
  const char kStray[] = "C:\\DB\\Stray";
  FaultEnv faults(env);
  ScopedEnv scoped(faults);
  env.WriteFile(kStray, "a=1\r\n");
  DataModule().IOLogOn = true;
  faults.before_step = [&](testing::Op op, const std::string& path) {
    if (op == testing::Op::kDelete && path == "C:\\TEMP\\DSP.DB.Stray.TMP") faults.FailCall(op, 1);
  };
  ::testing::internal::CaptureStderr();
  Set(kStray, "a", "longer");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(env.ReadFile(kStray), "a=longer\r\n");
  EXPECT_TRUE(env.Stat("C:\\TEMP\\DSP.DB.Stray.TMP").exists);
  EXPECT_NE(said.find("Cannot remove the swap file [C:\\TEMP\\DSP.DB.Stray.TMP]"), std::string::npos) << said;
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

// A folder that refuses the new file is told of with the databank the user named and the
// reason the write needed a new file, never only with the hidden file beside it.
TEST_F(RewriteTest, AFolderThatRefusesTheNewFileIsToldOfWithTheDatabank) {
  FaultEnv faults(env);
  ScopedEnv scoped(faults);
  // The databank's folder refuses new files; the temporary folder takes the swap file.
  faults.before_step = [](Op op, const std::string& path) {
    if (op == Op::kCreateExclusive && path.rfind("C:\\DB\\", 0) == 0) {
      throw ErrorFromErrno(EACCES, path, "create file");
    }
  };
  const struct {
    std::function<void()> run;
    const char* reason;
  } cases[] = {
      {[] { Set(kBank, "a", "longer"); }, "folder not writable (a longer value rewrites the file) ["},
      {[] { Set(kBank, "a", ""); }, "folder not writable (removing a key rewrites the file) ["},
      {[] { RemoveEntry(kBank, "drop"); }, "folder not writable (removing a key rewrites the file) ["},
  };
  for (const auto& c : cases) {
    Restore();
    try {
      c.run();
      ADD_FAILURE() << c.reason << ": no failure";
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kPermissionDenied);
      EXPECT_EQ(error.path(), kBank);
      EXPECT_EQ(error.detail().rfind(c.reason, 0), 0u) << error.detail();
    }
    EXPECT_EQ(env.ReadFile(kBank), kOld);
  }
}

// The process ends at each step in turn (on Windows by TerminateProcess, on POSIX by
// _exit), as a crash or a kill would end it.
TEST_F(RewriteTest, ProcessEndingAtAnyStepLeavesTheOldOrTheNewContent) {
  const std::vector<Operation> operations = Operations();
  for (size_t index = 0; index < operations.size(); ++index) {
    const Operation& operation = operations[index];
    for (int die_at = 1;; ++die_at) {
      Restore();
      testing::ChildProcess child("RewriteEndingAtStep", {std::to_string(index), std::to_string(die_at)});
      const int status = child.Wait();
      const std::string content = env.ReadFile(kBank);
      EXPECT_TRUE(content == kOld || content == operation.result)
          << operation.label << ", step " << die_at << ": " << content;
      // Leftovers of the ended process are hidden: the folder lists the databank only.
      EXPECT_EQ(env.ListFiles("C:\\DB\\*"), std::vector<std::string>{"Bank"});
      if (status == 0) {
        EXPECT_EQ(content, operation.result) << operation.label;
        break;
      }
      ASSERT_EQ(status, 3) << operation.label << ", step " << die_at;
    }
  }
  // A rewrite after an ended one takes the swap file it left as left over.
  Restore();
  env.WriteFile(kSwap, kOld);
  Set(kBank, "b", "much longer");
  EXPECT_FALSE(env.Stat(kSwap).exists);
  EXPECT_EQ(env.ReadFile(kBank), "a=1\r\ndrop=x\r\nno entry\r\nb=much longer\r\n");
}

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

TEST_F(RewriteTest, TwoProcessesWritingAtOnceLoseNoKey) {
  env.WriteFile(kBank, "start=1\r\n");
  testing::ChildProcess first("WriteAtOnce", {"0"});
  testing::ChildProcess second("WriteAtOnce", {"1"});
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  ResetDataModule();
  DataModule().DatabankTempDir = "C:\\TEMP";
  DataModule().CachingOff = true;
  EXPECT_EQ(Query(kBank, "start"), "1");
  for (int i = 0; i < kWriterRounds; ++i) {
    EXPECT_EQ(Query(kBank, "A" + std::to_string(i)), "a" + std::to_string(i));
    EXPECT_EQ(Query(kBank, "B" + std::to_string(i)), "b" + std::to_string(i));
  }
}

}  // namespace
}  // namespace vek::data
