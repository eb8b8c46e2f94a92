// The queue under failure and concurrency: a consumer that dies at any step of
// DeleteTopEntry, writers in other processes appending while it rewrites the file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "file/entry_batch.h"
#include "file/entry_queue.h"
#include "file/module_state.h"
#include "platform/error.h"
#include "tests/file/file_fixture.h"
#include "tests/support/test_host.h"

namespace vek::file {
namespace {

const char kQueue[] = "C:\\B\\Input.Pof";
const char kHeader[] = "--- Entry by QFT Default on 07-05-2003 14:23:45\r\n";

// Counts the file-system steps an operation takes; runs `at_step` before each and fails
// the step numbered `fail_at` (from 1), as if the process had died there.
class SteppingEnv : public EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;

  int fail_at = 0;
  int steps = 0;
  std::function<void(int)> at_step;

  void Step() {
    ++steps;
    if (at_step) at_step(steps);
    if (steps == fail_at) throw VekError(ErrorKind::kIoError, "", "injected failure");
  }

  int64_t FileLength(const std::string& p) override { return Step(), target().FileLength(p); }
  void RenameFile(const std::string& f, const std::string& t) override { Step(), target().RenameFile(f, t); }
  void DeleteFile(const std::string& p) override { Step(), target().DeleteFile(p); }
  std::unique_ptr<FileLock> LockFile(const std::string& p) override { return Step(), target().LockFile(p); }
  std::unique_ptr<LockedFile> LockExistingFile(const std::string& p) override {
    return Step(), target().LockExistingFile(p);
  }
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& p) override {
    Step();
    return std::make_unique<Readable>(*this, target().OpenForReading(p));
  }
  std::unique_ptr<AppendableFile> OpenForAppending(const std::string& p) override {
    Step();
    return std::make_unique<Appendable>(*this, target().OpenForAppending(p));
  }
  std::unique_ptr<AppendableFile> OpenEmpty(const std::string& p) override {
    Step();
    return std::make_unique<Appendable>(*this, target().OpenEmpty(p));
  }
  std::unique_ptr<AppendableFile> CreateExclusive(const std::string& p) override {
    Step();
    auto file = target().CreateExclusive(p);
    if (!file) return nullptr;
    return std::make_unique<Appendable>(*this, std::move(file));
  }

 private:
  class Readable : public ReadableFile {
   public:
    Readable(SteppingEnv& env, std::unique_ptr<ReadableFile> file) : env_(env), file_(std::move(file)) {}
    int number() const override { return file_->number(); }
    std::string ReadAll() override { return env_.Step(), file_->ReadAll(); }

   private:
    SteppingEnv& env_;
    std::unique_ptr<ReadableFile> file_;
  };
  class Appendable : public AppendableFile {
   public:
    Appendable(SteppingEnv& env, std::unique_ptr<AppendableFile> file) : env_(env), file_(std::move(file)) {}
    int number() const override { return file_->number(); }
    void Append(const std::string& data) override { env_.Step(), file_->Append(data); }
    void Sync() override { env_.Step(), file_->Sync(); }

   private:
    SteppingEnv& env_;
    std::unique_ptr<AppendableFile> file_;
  };
};

// A process that appends arguments[1] entries (one: the text arguments[0]; more: the
// text numbered, with a header-like line) on the test's drives and clock.
int QueueWriter(const std::vector<std::string>& arguments) {
  testing::TestEnv env(testing::TestEnv::kInheritedDrives);
  ScopedEnv scoped(env);
  ResetFileModule();
  FileModule().InterfaceTempDir = "C:\\TEMP";
  const std::string& text = arguments.at(0);
  const int count = std::stoi(arguments.at(1));
  try {
    for (int n = 0; n < count; ++n) {
      std::string path = kQueue;
      WriteEntry(path, count == 1 ? text : text + " N" + std::to_string(n) + "\r\n---x");
    }
  } catch (...) {
    return 1;
  }
  return 0;
}
const bool kWriterRegistered = testing::RegisterChildRole("QueueWriter", QueueWriter);

class EntryQueueSafetyTest : public FileFixture {
 protected:
  EntryQueueSafetyTest() { env_.CreateFolders("C:\\B"); }

  // Starts a process that appends entries; the test env's clock and drives carry over.
  static std::unique_ptr<testing::ChildProcess> StartWriter(const std::string& text, int count = 1) {
    return std::make_unique<testing::ChildProcess>("QueueWriter", std::vector<std::string>{text, std::to_string(count)});
  }

  // Files beside the queue and in the temporary folder other than the queue itself.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> found;
    for (const char* folder : {"/C/TEMP", "/C/B"}) {
      if (!std::filesystem::exists(env_.root() + folder)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(env_.root() + folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "Input.Pof") found.push_back(name);
      }
    }
    return found;
  }
};

TEST_F(EntryQueueSafetyTest, ConsumerDyingAtAnyStepLosesNothing) {
  const std::string first = std::string(kHeader) + "one\r\n";
  const std::string second = std::string(kHeader) + "two\r\n";
  const std::string third = std::string(kHeader) + "three\r\n";
  for (int fail_at = 1;; ++fail_at) {
    env_.WriteFile(kQueue, first + second + third);
    SteppingEnv stepping(env_);
    stepping.fail_at = fail_at;
    bool failed = false;
    {
      ScopedEnv scoped(stepping);
      std::string path = kQueue;
      try {
        DeleteTopEntry(path);
      } catch (const VekError&) {
        failed = true;
      }
    }
    // Whole, either before or after the removal; never missing or cut short.
    const std::string left = env_.ReadFile(kQueue);
    // A failed step leaves no copy of the queue behind.
    if (failed && left == first + second + third) {
      EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << "step " << fail_at;
    }
    EXPECT_TRUE(left == first + second + third || left == second + third) << "step " << fail_at << ": " << left;
    if (!failed) {
      EXPECT_EQ(left, second + third);
      break;
    }
    // The next run picks up from whatever the failed one left.
    std::string path = kQueue;
    DeleteTopEntry(path);
    EXPECT_EQ(env_.ReadFile(kQueue), left == second + third ? third : second + third) << "step " << fail_at;
  }
}

// The batch removal failing at any step: the queue holds the old or the new bytes, the
// failure is reported exactly when the old bytes are left, nothing of the rewrite stays
// behind, and the next removal picks up from the progress record.
TEST_F(EntryQueueSafetyTest, BatchRemovalFailingAtAnyStepLosesNothing) {
  const std::string first = std::string(kHeader) + "one\r\n";
  const std::string second = std::string(kHeader) + "two\r\n";
  const std::string third = std::string(kHeader) + "three\r\n";
  for (int fail_at = 1;; ++fail_at) {
    env_.WriteFile(kQueue, first + second + third);
    if (env_.Stat("C:\\B\\.Input.Pof.handled").exists) env_.DeleteFile("C:\\B\\.Input.Pof.handled");
    bool failed = false;
    {
      EntryBatch batch(kQueue);
      const std::vector<TakenEntry> entries = batch.Take();
      batch.Handled(entries[0]);
      batch.Handled(entries[1]);
      SteppingEnv stepping(env_);
      stepping.fail_at = fail_at;
      ScopedEnv scoped(stepping);
      try {
        batch.RemoveHandled();
      } catch (const VekError&) {
        failed = true;
      }
    }
    const std::string left = env_.ReadFile(kQueue);
    EXPECT_EQ(left, failed ? first + second + third : third) << "step " << fail_at;
    EXPECT_FALSE(env_.Stat("C:\\B\\.Input.Pof.new").exists) << "step " << fail_at;
    if (!failed) break;
    // A later batch removes what the failed one had handled, and only that.
    EntryBatch again(kQueue);
    EXPECT_EQ(again.Take().size(), 1u) << "step " << fail_at;
    again.RemoveHandled();
    EXPECT_EQ(env_.ReadFile(kQueue), third) << "step " << fail_at;
  }
}

TEST_F(EntryQueueSafetyTest, WriterDuringTheRewriteIsKeptOnce) {
  const std::string first = std::string(kHeader) + "one\r\n";
  const std::string second = std::string(kHeader) + "two\r\n";
  for (int write_at = 1;; ++write_at) {
    env_.WriteFile(kQueue, first + second);
    SteppingEnv stepping(env_);
    std::unique_ptr<testing::ChildProcess> writer;
    const std::string late = "late " + std::to_string(write_at);
    stepping.at_step = [&](int step) {
      if (step == write_at) writer = StartWriter(late);
    };
    {
      ScopedEnv scoped(stepping);
      std::string path = kQueue;
      DeleteTopEntry(path);
    }
    if (writer == nullptr) break;  // the rewrite took fewer steps
    EXPECT_EQ(writer->Wait(), 0);
    EXPECT_EQ(env_.ReadFile(kQueue), second + kHeader + late + "\r\n") << "step " << write_at;
  }
}

// Several writer processes append numbered entries while this process consumes the queue.
TEST_F(EntryQueueSafetyTest, ConcurrentWritersAndConsumer) {
  const int kWriters = 4;
  const int kEntries = 40;
  env_.WriteFile(kQueue, "");
  std::vector<std::unique_ptr<testing::ChildProcess>> writers;
  for (int w = 0; w < kWriters; ++w) writers.push_back(StartWriter("W" + std::to_string(w), kEntries));

  std::map<int, std::vector<int>> received;  // writer -> entry numbers in arrival order
  int running = kWriters;
  for (;;) {
    std::string path = kQueue;
    const std::string text = ReadTopEntry(path);
    if (!text.empty()) {
      int w = -1, n = -1;
      ASSERT_EQ(std::sscanf(text.c_str(), "W%d N%d", &w, &n), 2) << text;
      EXPECT_EQ(text, "W" + std::to_string(w) + " N" + std::to_string(n) + "\r\n ---x\r\n");
      received[w].push_back(n);
      DeleteTopEntry(path);
      continue;
    }
    if (running == 0) break;  // every writer is done and the queue is empty
    for (auto& writer : writers) {
      int status = 0;
      if (writer != nullptr && writer->Ended(status)) {
        EXPECT_EQ(status, 0);
        writer.reset();
        --running;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<int> expected(kEntries);
  for (int n = 0; n < kEntries; ++n) expected[n] = n;
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(received[w], expected) << "writer " << w;
  EXPECT_EQ(env_.FileLength(kQueue), 0);
}

}  // namespace
}  // namespace vek::file
