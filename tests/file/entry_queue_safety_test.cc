// The queue under failure and concurrency: a consumer that dies at any step of
// DeleteTopEntry, writers in other processes appending while it rewrites the file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "file/entry_batch.h"
#include "file/entry_queue.h"
#include "file/module_state.h"
#include "platform/error.h"
#include "tests/file/file_fixture.h"
#include "tests/support/fault_env.h"
#include "tests/support/test_host.h"
#ifndef _WIN32
#include "tests/support/kill_loop.h"
#endif

namespace vek::file {
namespace {

using testing::FaultEnv;
using testing::Op;

const char kQueue[] = "C:\\B\\Input.Pof";
const char kHeader[] = "--- Entry by QFT Default on 07-05-2003 14:23:45\r\n";

// A writer in a process of its own, on the test's drives and fake clock: appends the
// entry arguments[0] once, or with a count arguments[1], that many numbered entries.
int WriteEntries(const std::vector<std::string>& arguments) {
  testing::TestEnv env(testing::TestEnv::kInheritedDrives);
  ScopedEnv scoped(env);
  ResetFileModule();
  FileModule().InterfaceTempDir = "C:\\TEMP";
  const std::string& text = arguments.at(0);
  const int count = arguments.size() > 1 ? std::stoi(arguments[1]) : 1;
  try {
    for (int n = 0; n < count; ++n) {
      std::string path = kQueue;
      WriteEntry(&path, arguments.size() == 1 ? text : text + " N" + std::to_string(n) + "\r\n---x");
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "writer: %s\n", error.what());
    return 1;
  }
  return 0;
}
const bool kWriteEntriesRegistered = testing::RegisterChildRole("WriteEntries", WriteEntries);

class EntryQueueSafetyTest : public FileFixture {
 protected:
  EntryQueueSafetyTest() { env_.CreateFolders("C:\\B"); }

  // The handling in these tests writes to no other file.
  PendingSyncs nothing_written_;

  // Starts a process that appends one entry, or `count` numbered ones.
  static std::unique_ptr<testing::ChildProcess> StartWriter(const std::string& text, int count = 0) {
    std::vector<std::string> arguments = {text};
    if (count > 0) arguments.push_back(std::to_string(count));
    return std::make_unique<testing::ChildProcess>("WriteEntries", arguments);
  }

  // Files beside the queue and in the temporary folder other than the queue itself and
  // its lock file, which stays for the next lock.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> found;
    for (const char* folder : {"/C/TEMP", "/C/B"}) {
      if (!std::filesystem::exists(env_.root() + folder)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(env_.root() + folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "Input.Pof" && name != ".Input.Pof.lock") found.push_back(name);
      }
    }
    return found;
  }

  // Empty folders for the queue and the temporary folder, no use log, and the file
  // module as a fresh process has it, with the use log on or off.
  void ResetQueueFiles(bool use_log) {
    std::filesystem::remove_all(env_.Host("C:\\B"));
    std::filesystem::remove_all(env_.Host("C:\\TEMP"));
    std::filesystem::remove(env_.Host("C:\\PROG\\QFT_use.log"));
    env_.CreateFolders("C:\\B");
    env_.CreateFolders("C:\\TEMP");
    ResetFileModule();
    FileModule().InterfaceTempDir = "C:\\TEMP";
    FileModule().UseLogOn = use_log;
  }
};

TEST_F(EntryQueueSafetyTest, ConsumerDyingAtAnyStepLosesNothing) {
  const std::string first = std::string(kHeader) + "one\r\n";
  const std::string second = std::string(kHeader) + "two\r\n";
  const std::string third = std::string(kHeader) + "three\r\n";
  for (int fail_at = 1;; ++fail_at) {
    env_.WriteFile(kQueue, first + second + third);
    // Each run starts from the same files, so that the steps count alike.
    for (const std::string& name : env_.ListFiles("C:\\TEMP\\*")) env_.DeleteFile("C:\\TEMP\\" + name);
    FaultEnv stepping(env_);
    stepping.FailStep(fail_at);
    bool failed = false;
    {
      ScopedEnv scoped(stepping);
      std::string path = kQueue;
      try {
        DeleteTopEntry(&path);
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
    DeleteTopEntry(&path);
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
      FaultEnv stepping(env_);
      stepping.FailStep(fail_at);
      ScopedEnv scoped(stepping);
      try {
        batch.RemoveHandled(nothing_written_);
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
    again.RemoveHandled(nothing_written_);
    EXPECT_EQ(env_.ReadFile(kQueue), third) << "step " << fail_at;
  }
}

// The rewrite of a file of the same name in another folder cleans the swap copies that
// no process holds; running at any step of this rewrite, it never finds this rewrite's
// copy unheld, so it never removes a copy in use.
TEST_F(EntryQueueSafetyTest, SwapCopyIsHeldFromItsCreationOn) {
  const std::string first = std::string(kHeader) + "one\r\n";
  const std::string second = std::string(kHeader) + "two\r\n";
  env_.WriteFile(kQueue, first + second);
  FaultEnv faults(env_);
  std::vector<std::string> removed;
  faults.before_step = [&](Op, const std::string&) {
    for (const std::string& name : env_.ListFiles("C:\\TEMP\\QFT.*.TMP")) {
      if (const auto unheld = env_.TryLockFile("C:\\TEMP\\" + name)) {
        env_.DeleteFile("C:\\TEMP\\" + name);
        removed.push_back(name);
      }
    }
  };
  {
    ScopedEnv scoped(faults);
    std::string path = kQueue;
    DeleteTopEntry(&path);
  }
  EXPECT_EQ(removed, std::vector<std::string>{});
  EXPECT_EQ(env_.ReadFile(kQueue), second);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// WriteEntry under every fault of the sweep, with the use log on and off: the queue
// holds its old bytes, or those and the whole new entry on a line of its own; a failure
// is reported exactly when the entry is absent, a queue that did not exist is not left
// behind empty, and nothing is left beside the queue or in the temporary folder.
TEST_F(EntryQueueSafetyTest, WriteEntryUnderEveryFault) {
  const std::string entry = std::string(kHeader) + "one\r\n";
  struct Case {
    const char* label;
    std::optional<std::string> before;  // nullopt: no queue file yet
  };
  const std::vector<Case> cases = {
      {"append", entry},
      {"after a torn entry", entry + "tor"},
      {"to a new queue", std::nullopt},
  };
  const std::regex added("(\r\n)?--- Entry by QFT Default on [^\r\n]*\r\nnew\r\n --- shielded\r\n");
  for (const bool logs : {false, true}) {
    for (const Case& c : cases) {
      FaultEnv faults(env_);
      const std::string label = std::string(c.label) + (logs ? ", use log on" : "");
      testing::SweepFaults(faults, label, [&](const std::string& where, const std::function<void()>& arm) {
        ResetQueueFiles(logs);
        if (c.before) env_.WriteFile(kQueue, *c.before);
        arm();
        bool failed = false;
        {
          ScopedEnv scoped(faults);
          std::string path = kQueue;
          try {
            WriteEntry(&path, "new\r\n--- shielded");
          } catch (const VekError&) {
            failed = true;
          }
        }
        const std::string run = label + where;
        const std::string old = c.before.value_or("");
        const bool exists = env_.Exists(kQueue);
        const std::string content = exists ? env_.ReadFile(kQueue) : "";
        const bool absent = content == old;
        EXPECT_TRUE(absent || (content.compare(0, old.size(), old) == 0 &&
                               std::regex_match(content.substr(old.size()), added)))
            << run << ": " << content;
        EXPECT_EQ(failed, absent) << run << " (failure reported iff the entry is absent)";
        if (!c.before) {
          EXPECT_EQ(exists, !absent) << run << " (a failed first write leaves no queue)";
        }
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << run;
      });
    }
  }
}

// DeleteTopEntry under every fault of the sweep, with the use log on and off: the queue
// holds its old bytes or those without the top entry, and a failure is reported exactly
// when the entry is still there, so that a caller that retries never removes a second.
TEST_F(EntryQueueSafetyTest, DeleteTopEntryUnderEveryFault) {
  const std::string first = std::string(kHeader) + "one\r\n";
  const std::string second = std::string(kHeader) + "two\r\n";
  for (const bool logs : {false, true}) {
    FaultEnv faults(env_);
    const std::string label = logs ? "use log on" : "use log off";
    testing::SweepFaults(faults, label, [&](const std::string& where, const std::function<void()>& arm) {
      ResetQueueFiles(logs);
      env_.WriteFile(kQueue, first + second);
      arm();
      bool failed = false;
      {
        ScopedEnv scoped(faults);
        std::string path = kQueue;
        try {
          DeleteTopEntry(&path);
        } catch (const VekError&) {
          failed = true;
        }
      }
      const std::string content = env_.ReadFile(kQueue);
      EXPECT_TRUE(content == first + second || content == second) << label << where << ": " << content;
      EXPECT_EQ(failed, content == first + second) << label << where << " (failure reported iff the entry stays)";
      if (failed) {
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << label << where;
      }
    });
  }
}

// A writer started at each step of a rewrite waits for it and is kept once.
TEST_F(EntryQueueSafetyTest, WriterDuringTheRewriteIsKeptOnce) {
  const std::string first = std::string(kHeader) + "one\r\n";
  const std::string second = std::string(kHeader) + "two\r\n";
  for (int write_at = 1;; ++write_at) {
    env_.WriteFile(kQueue, first + second);
    FaultEnv stepping(env_);
    std::unique_ptr<testing::ChildProcess> writer;
    const std::string late = "late " + std::to_string(write_at);
    stepping.before_step = [&](Op, const std::string&) {
      if (stepping.steps() == write_at) writer = StartWriter(late);
    };
    {
      ScopedEnv scoped(stepping);
      std::string path = kQueue;
      DeleteTopEntry(&path);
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
    const std::string text = ReadTopEntry(&path);
    if (!text.empty()) {
      int w = -1, n = -1;
      ASSERT_EQ(std::sscanf(text.c_str(), "W%d N%d", &w, &n), 2) << text;
      EXPECT_EQ(text, "W" + std::to_string(w) + " N" + std::to_string(n) + "\r\n ---x\r\n");
      received[w].push_back(n);
      DeleteTopEntry(&path);
      continue;
    }
    if (running == 0) break;  // every writer is done and the queue is empty
    for (auto& writer : writers) {
      int status = 0;
      if (writer != nullptr && writer->Ended(status)) {
        EXPECT_EQ(status, 0);
        writer = nullptr;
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

#ifndef _WIN32
// POSIX only: the consumers run in forked copies of this test, killed with SIGKILL.
// Consumers killed at random moments of their rewrites while the consumer of a queue of
// the same name in another folder drains it: the queue always holds whole entries, what a
// killed rewrite leaves goes with the next rewrite, and the other consumer never fails and
// removes each of its entries once.
TEST_F(EntryQueueSafetyTest, KilledRewritesLeaveNothingBehindAndDisturbNoOther) {
  const char kOther[] = "C:\\O\\Input.Pof";
  const int kOtherEntries = 300;
  std::string all;
  for (int n = 0; n < 80; ++n) all += std::string(kHeader) + "a" + std::to_string(n) + "\r\n";
  std::string others;
  for (int n = 0; n < kOtherEntries; ++n) others += std::string(kHeader) + "o" + std::to_string(n) + "\r\n";
  env_.WriteFile(kQueue, all);
  env_.CreateFolders("C:\\O");
  env_.WriteFile(kOther, others);
  const pid_t other = testing::StartChild([&] {
    for (int n = 0; n < kOtherEntries; ++n) {
      std::string path = kOther;
      DeleteTopEntry(&path);
    }
  });
  std::mt19937 random(20030507);
  std::uniform_int_distribution<int> pause(0, 20000);
  for (int kill = 0; kill < 40 && env_.FileLength(kQueue) > 0; ++kill) {
    const pid_t consumer = testing::StartChild([&] {
      for (std::string path = kQueue; env_.FileLength(kQueue) > 0; path = kQueue) DeleteTopEntry(&path);
    });
    ::usleep(static_cast<useconds_t>(pause(random)));
    ::kill(consumer, SIGKILL);
    ::waitpid(consumer, nullptr, 0);
    const std::string left = env_.ReadFile(kQueue);
    EXPECT_TRUE(all.compare(all.size() - left.size(), left.size(), left) == 0 &&
                (left.empty() || left.rfind(kHeader, 0) == 0))
        << "kill " << kill << ": " << left;
    for (const auto& entry : std::filesystem::directory_iterator(env_.root() + "/C/B")) {
      const std::string name = entry.path().filename().string();
      // The lock file of a killed holder is reused by the next one.
      EXPECT_TRUE(name == "Input.Pof" || name == ".Input.Pof.new" || name == ".Input.Pof.lock")
          << "kill " << kill << ": " << name;
    }
  }
  int other_status = 0;
  ASSERT_EQ(::waitpid(other, &other_status, 0), other);
  EXPECT_TRUE(WIFEXITED(other_status) && WEXITSTATUS(other_status) == 0);
  EXPECT_TRUE(env_.ReadFile(kOther).empty()) << env_.ReadFile(kOther).size() << " bytes left";
  // The next rewrite of the queue takes what the killed ones left with it.
  std::string path = kQueue;
  WriteEntry(&path, "last");
  DeleteTopEntry(&path);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace vek::file