// Whole-databank rewrites never leave the databank missing, partial or mixed: not when a
// step fails, not when the process dies midway, and no key is lost when two processes
// write one databank at the same time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "data/module_state.h"
#include "data/query.h"
#include "data/rewrite.h"
#include "data/set.h"
#include "platform/error.h"
#include "tests/data/data_fixture.h"
#include "tests/support/test_host.h"

namespace vek::data {
namespace {

const char kBank[] = "C:\\DB\\Bank";
const char kSwap[] = "C:\\TEMP\\DSP.DB.Bank.TMP";

// Calls `on_step` with the operation's name before every file operation, so that a
// test can fail or end the process at any step.
class SteppingEnv : public EnvWrapper {
 public:
  explicit SteppingEnv(testing::TestEnv& env) : EnvWrapper(env) {}

  std::function<void(const std::string& operation)> on_step;

  void RenameFile(const std::string& f, const std::string& t) override {
    Step("RenameFile");
    EnvWrapper::RenameFile(f, t);
  }
  void DeleteFile(const std::string& p) override {
    Step("DeleteFile");
    EnvWrapper::DeleteFile(p);
  }
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& p) override {
    Step("OpenForReading");
    return EnvWrapper::OpenForReading(p);
  }
  std::unique_ptr<AppendableFile> OpenForAppending(const std::string& p) override {
    Step("OpenForAppending");
    return Wrap(EnvWrapper::OpenForAppending(p));
  }
  std::unique_ptr<AppendableFile> OpenEmpty(const std::string& p) override {
    Step("OpenEmpty");
    return Wrap(EnvWrapper::OpenEmpty(p));
  }
  std::unique_ptr<AppendableFile> CreateExclusive(const std::string& p) override {
    Step("CreateExclusive");
    return Wrap(EnvWrapper::CreateExclusive(p));
  }
  std::unique_ptr<UpdatableFile> OpenForUpdate(const std::string& p) override {
    Step("OpenForUpdate");
    return EnvWrapper::OpenForUpdate(p);
  }
  std::unique_ptr<LockedFile> LockExistingFile(const std::string& p) override {
    Step("LockExistingFile");
    return EnvWrapper::LockExistingFile(p);
  }

 private:
  class SteppingFile : public AppendableFile {
   public:
    SteppingFile(std::unique_ptr<AppendableFile> file, SteppingEnv& env) : file_(std::move(file)), env_(env) {}
    int number() const override { return file_->number(); }
    void Append(const std::string& data) override {
      env_.Step("Append");
      file_->Append(data);
    }
    void Sync() override {
      env_.Step("Sync");
      file_->Sync();
    }

   private:
    std::unique_ptr<AppendableFile> file_;
    SteppingEnv& env_;
  };

  void Step(const std::string& operation) {
    if (on_step) on_step(operation);
  }
  std::unique_ptr<AppendableFile> Wrap(std::unique_ptr<AppendableFile> file) {
    if (file == nullptr) return file;
    return std::make_unique<SteppingFile>(std::move(file), *this);
  }
};

// The real clock over the test host's files, for processes that run side by side.
class RealClockEnv : public EnvWrapper {
 public:
  explicit RealClockEnv(testing::TestEnv& env) : EnvWrapper(env) {}
  LocalDateTime Now() override { return HostEnv().Now(); }
  float Timer() override { return HostEnv().Timer(); }
  void SleepMilliseconds(int ms) override { HostEnv().SleepMilliseconds(ms); }
};

const std::string kOld = "a=1\r\ndrop=x\r\n\r\nb=2\r\nno entry\r\n";

// Runs one rewrite of each kind from the old content.
struct Operation {
  const char* label;
  std::function<void()> run;
  std::string result;
};
std::vector<Operation> RewriteOperations() {
  return {
      {"RemoveEntry", [] { RemoveEntry(kBank, "drop"); }, "a=1\r\nb=2\r\nno entry\r\n"},
      {"longer value", [] { Set(kBank, "a", "longer"); }, "drop=x\r\nb=2\r\nno entry\r\na=longer\r\n"},
  };
}

void StartDataModule() {
  ResetDataModule();
  DataModule().DatabankTempDir = "C:\\TEMP";
}

// A process that runs operation number arguments[0] and ends at once, as if it had
// crashed, before file step number arguments[1]: exit status 3 when it ended there, 0
// when the operation took fewer steps.
int RewriteEndingAtStep(const std::vector<std::string>& arguments) {
  testing::TestEnv env(testing::TestEnv::kInheritedDrives);
  SteppingEnv stepping(env);
  ScopedEnv scoped(stepping);
  StartDataModule();
  const int die_at = std::stoi(arguments.at(1));
  int steps = 0;
  stepping.on_step = [&](const std::string&) {
    if (++steps == die_at) testing::EndProcessNow(3);
  };
  try {
    RewriteOperations().at(std::stoul(arguments.at(0))).run();
  } catch (...) {
    return 4;
  }
  return 0;
}
const bool kEndingRegistered = testing::RegisterChildRole("RewriteEndingAtStep", RewriteEndingAtStep);

constexpr int kRounds = 150;

// One of two processes that write one databank at the same time (arguments[0]: which):
// one appends and now and then rewrites; the other inscribes and rewrites.
int WriterOfTwo(const std::vector<std::string>& arguments) {
  testing::TestEnv env(testing::TestEnv::kInheritedDrives);
  RealClockEnv realClock(env);
  ScopedEnv scoped(realClock);
  StartDataModule();
  try {
    if (arguments.at(0) == "0") {
      for (int i = 0; i < kRounds; ++i) {
        Set(kBank, "A" + std::to_string(i), "a" + std::to_string(i));
        if (i % 10 == 0) RemoveEntry(kBank, "absent");
      }
    } else {
      for (int i = 0; i < kRounds; ++i) {
        Set(kBank, "B" + std::to_string(i), "x");
        Set(kBank, "B" + std::to_string(i), "y");
        Set(kBank, "B" + std::to_string(i), "b" + std::to_string(i));
      }
    }
  } catch (...) {
    return 4;
  }
  return 0;
}
const bool kWriterRegistered = testing::RegisterChildRole("WriterOfTwo", WriterOfTwo);

class RewriteTest : public DataTest {
 protected:
  std::vector<Operation> Operations() { return RewriteOperations(); }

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
  SteppingEnv stepping(env);
  ScopedEnv scoped(stepping);
  for (const Operation& operation : Operations()) {
    for (int failAt = 1;; ++failAt) {
      Restore();
      int steps = 0;
      stepping.on_step = [&](const std::string&) {
        if (++steps == failAt) throw VekError(ErrorKind::kIoError, "", "injected");
      };
      bool failed = false;
      try {
        operation.run();
      } catch (const VekError& error) {
        failed = true;
        EXPECT_EQ(error.kind(), ErrorKind::kIoError) << error.what();
      }
      stepping.on_step = nullptr;
      const std::string content = env.ReadFile(kBank);
      EXPECT_TRUE(content == kOld || content == operation.result)
          << operation.label << ", step " << failAt << ": " << content;
      if (!failed) {
        EXPECT_EQ(content, operation.result) << operation.label;
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Bank"});
        break;
      }
      // Nothing but the databank is left beside it, and it reads as a whole.
      EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Bank"}) << operation.label << ", step " << failAt;
      EXPECT_EQ(Query(kBank, "b"), "2");
    }
  }
}

TEST_F(RewriteTest, ProcessEndingAtAnyStepLeavesTheOldOrTheNewContent) {
  const std::vector<Operation> operations = Operations();
  for (size_t index = 0; index < operations.size(); ++index) {
    const Operation& operation = operations[index];
    for (int dieAt = 1;; ++dieAt) {
      Restore();
      testing::ChildProcess child("RewriteEndingAtStep", {std::to_string(index), std::to_string(dieAt)});
      const int status = child.Wait();
      const std::string content = env.ReadFile(kBank);
      EXPECT_TRUE(content == kOld || content == operation.result)
          << operation.label << ", step " << dieAt << ": " << content;
      // Leftovers of the ended process are hidden: the folder lists the databank only.
      EXPECT_EQ(env.ListFiles("C:\\DB\\*"), std::vector<std::string>{"Bank"});
      if (status == 0) {
        EXPECT_EQ(content, operation.result) << operation.label;
        break;
      }
      ASSERT_EQ(status, 3) << operation.label << ", step " << dieAt;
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
  SteppingEnv stepping(env);
  ScopedEnv scoped(stepping);
  Restore();
  // While this rewrite runs, another process removes its swap file as left over and
  // takes the path for its own turn.
  stepping.on_step = [&](const std::string& operation) {
    if (operation == "OpenEmpty") {
      env.DeleteFile(kSwap);
      env.WriteFile(kSwap, "theirs");
    }
  };
  RemoveEntry(kBank, "drop");
  stepping.on_step = nullptr;
  EXPECT_EQ(env.ReadFile(kBank), "a=1\r\nb=2\r\nno entry\r\n");
  EXPECT_EQ(env.ReadFile(kSwap), "theirs");
}

TEST_F(RewriteTest, TwoProcessesWritingAtOnceLoseNoKey) {
  env.WriteFile(kBank, "start=1\r\n");
  testing::ChildProcess first("WriterOfTwo", {"0"});
  testing::ChildProcess second("WriterOfTwo", {"1"});
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  ResetDataModule();
  DataModule().DatabankTempDir = "C:\\TEMP";
  DataModule().CachingOff = true;
  EXPECT_EQ(Query(kBank, "start"), "1");
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(Query(kBank, "A" + std::to_string(i)), "a" + std::to_string(i));
    EXPECT_EQ(Query(kBank, "B" + std::to_string(i)), "b" + std::to_string(i));
  }
}

}  // namespace
}  // namespace vek::data
