// Batched consumption of a queue: what a batch takes, what its removal keeps, and what a
// consumer that dies at any moment repeats or loses.
#include "file/entry_batch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "file/entry_queue.h"
#include "platform/error.h"
#include "platform/write_durability.h"
#include "tests/file/file_fixture.h"
#ifndef _WIN32
#include "tests/support/kill_loop.h"
#endif

namespace vek::file {
namespace {

const char kQueue[] = "C:\\B\\Input.Pof";
const char kProgress[] = "C:\\B\\.Input.Pof.handled";
const char kHeader[] = "--- Entry by QFT Default on 07-05-2003 14:23:45\r\n";

class EntryBatchTest : public FileFixture {
 protected:
  EntryBatchTest() { env_.CreateFolders("C:\\B"); }

  // The handling in these tests writes to no other file.
  PendingSyncs nothing_written_;

  // Every entry text of a queue, read a window at a time (the queue keeps them).
  static std::vector<std::string> AllTexts(const std::string& path) {
    std::vector<std::string> texts;
    EntryBatch batch(path);
    for (std::vector<TakenEntry> taken = batch.Take(); !taken.empty(); taken = batch.Take()) {
      for (const TakenEntry& entry : taken) {
        texts.push_back(entry.text);
        batch.Deferred(entry);
      }
    }
    return texts;
  }

  static std::vector<std::string> Texts(const std::vector<TakenEntry>& entries) {
    std::vector<std::string> texts;
    for (const TakenEntry& entry : entries) texts.push_back(entry.text);
    return texts;
  }

  // What ReadTopEntry and DeleteTopEntry, one entry at a time, find in `bytes`.
  std::vector<std::string> OneByOne(const std::string& bytes) {
    env_.WriteFile(kQueue, bytes);
    std::vector<std::string> texts;
    std::string path = kQueue;
    while (env_.FileLength(kQueue) > 0) {
      texts.push_back(ReadTopEntry(&path));
      DeleteTopEntry(&path);
    }
    return texts;
  }
};

// A batch takes the same entries, with the same texts, as reading and deleting the top
// entry one at a time does, whatever the line ends and stray lines.
TEST_F(EntryBatchTest, ABatchTakesWhatTheTopEntryReadsFind) {
  const std::string files[] = {
      std::string(kHeader) + "one\r\n" + kHeader + "two\r\nlines\r\n",
      "stray line\r\n" + std::string(kHeader) + "one\r\n",
      std::string(kHeader) + kHeader + "after a bare header\r\n",
      "--- a\r--- b\rx\r\n---c\r\n ---shielded\r\n",
      std::string(kHeader) + "no line end at the end",
      std::string(kHeader) + "lone LF\n---is no line start\r\n",
  };
  for (const std::string& bytes : files) {
    env_.WriteFile(kQueue, bytes);
    EntryBatch batch(kQueue);
    const std::vector<TakenEntry> entries = batch.Take();
    EXPECT_EQ(Texts(entries), OneByOne(bytes)) << bytes;
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().end, static_cast<int64_t>(bytes.size())) << bytes;
  }
}

TEST_F(EntryBatchTest, HandledEntriesLeaveInOneRewriteAndLaterOnesStay) {
  env_.WriteFile(kQueue, std::string(kHeader) + "one\r\n" + kHeader + "two\r\n" + kHeader + "three\r\n");
  EntryBatch batch(kQueue);
  const std::vector<TakenEntry> entries = batch.Take();
  ASSERT_EQ(entries.size(), 3u);
  batch.Handled(entries[0]);
  batch.Handled(entries[1]);
  // A writer appends while the batch is being handled.
  std::string path = kQueue;
  WriteEntry(&path, "four");
  batch.RemoveHandled(nothing_written_);
  EXPECT_EQ(env_.ReadFile(kQueue), std::string(kHeader) + "three\r\n" + kHeader + "four\r\n");
  EXPECT_EQ(Texts(batch.Take()), (std::vector<std::string>{"three\r\n", "four\r\n"}));
  // Removing with nothing handled changes nothing.
  batch.RemoveHandled(nothing_written_);
  EXPECT_EQ(env_.ReadFile(kQueue), std::string(kHeader) + "three\r\n" + kHeader + "four\r\n");
}

// A long rest leaves in steps: the first syncs the receivers, each further one copies a
// part and syncs it once, and the last renames under the writers' lock, so that an
// entry appended between steps stays queued.
TEST_F(EntryBatchTest, ALongRestIsRewrittenInStepsThatKeepWhatWritersAppend) {
  std::string queue;
  for (int n = 0; n < 20; ++n) queue += std::string(kHeader) + "entry " + std::to_string(n) + "\r\n";
  env_.WriteFile(kQueue, queue);
  env_.WriteFile("C:\\B\\Receiver", "");
  EntryBatch batch(kQueue);
  const std::vector<TakenEntry> entries = batch.Take();
  PendingSyncs receivers;
  for (int n = 0; n < 5; ++n) batch.Handled(entries[n]);
  NoteWrite(env_, "C:\\B\\Receiver");
  const int64_t part_bytes = 200;

  EXPECT_FALSE(batch.RemoveHandledStep(receivers, part_bytes));
  EXPECT_EQ(faults.Calls(testing::Op::kSyncFile), 1);
  EXPECT_EQ(faults.Calls(testing::Op::kSync), 0);
  int steps = 1;
  std::vector<std::string> expected(entries.size() - 5);
  for (size_t n = 5; n < entries.size(); ++n) expected[n - 5] = entries[n].text;
  for (;;) {
    const int syncs = faults.Calls(testing::Op::kSync);
    const bool done = batch.RemoveHandledStep(receivers, part_bytes);
    ++steps;
    EXPECT_EQ(faults.Calls(testing::Op::kSync), syncs + 1) << "step " << steps;
    if (done || steps > 100) break;
    EXPECT_EQ(env_.ReadFile(kQueue).substr(0, queue.size()), queue) << "step " << steps;
    if (steps == 3) {
      std::string path = kQueue;
      WriteEntry(&path, "appended");
      expected.push_back("appended\r\n");
    }
  }
  EXPECT_GE(steps, 5);
  EXPECT_EQ(faults.Calls(testing::Op::kSyncFile), 1);
  EXPECT_EQ(batch.handled(), 0);
  EXPECT_EQ(Texts(batch.Take()), expected);
  EXPECT_FALSE(env_.Stat("C:\\B\\.Input.Pof.new").exists);
}

// A rewrite under way that is cut short leaves nothing of itself behind and the queue
// with all its entries: by a failure (the next step starts afresh), a queue replaced by
// another process (nothing is removed) or the batch's end.
TEST_F(EntryBatchTest, ARewriteCutShortLeavesTheQueueWhole) {
  std::string queue;
  for (int n = 0; n < 20; ++n) queue += std::string(kHeader) + "entry " + std::to_string(n) + "\r\n";
  const std::string replaced = std::string(kHeader) + "another queue\r\n";
  const std::string rest = queue.substr(queue.find(std::string(kHeader) + "entry 5"));
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<EntryBatch>&)> cut;
    bool gone_at_once;  // the replacement under way, or only at the next step
    std::string after;  // the queue once a batch went on to the end
  } cases[] = {
      {"a sync fails",
       [this](std::unique_ptr<EntryBatch>& batch) {
         faults.FailCall(testing::Op::kSync, 1, EIO);
         PendingSyncs none;
         EXPECT_THROW(batch->RemoveHandledStep(none, 200), VekError);
         faults.ClearFaults();
       },
       true, rest},
      {"the queue is replaced",
       [&](std::unique_ptr<EntryBatch>&) {
         env_.WriteFile("C:\\B\\other", replaced);
         env_.RenameFile("C:\\B\\other", kQueue);
       },
       false, replaced},
      {"the batch ends",
       [&](std::unique_ptr<EntryBatch>& batch) {
         batch.reset();
         EXPECT_EQ(env_.ReadFile(kQueue), queue);
         batch = std::make_unique<EntryBatch>(kQueue);
         batch->Take();
       },
       true, rest},
  };
  for (const Case& c : cases) {
    env_.WriteFile(kQueue, queue);
    auto batch = std::make_unique<EntryBatch>(kQueue);
    const std::vector<TakenEntry> entries = batch->Take();
    for (int n = 0; n < 5; ++n) batch->Handled(entries[n]);
    // Nothing to sync: the first step copies a part.
    PendingSyncs none;
    ASSERT_FALSE(batch->RemoveHandledStep(none, 200)) << c.name;
    ASSERT_TRUE(env_.Stat("C:\\B\\.Input.Pof.new").exists) << c.name;
    c.cut(batch);
    if (c.gone_at_once) {
      EXPECT_FALSE(env_.Stat("C:\\B\\.Input.Pof.new").exists) << c.name;
    }
    for (int step = 0; step < 100 && !batch->RemoveHandledStep(none, 200); ++step) {
    }
    EXPECT_EQ(env_.ReadFile(kQueue), c.after) << c.name;
    EXPECT_FALSE(env_.Stat("C:\\B\\.Input.Pof.new").exists) << c.name;
  }
}

// A consumer that stops without removing what it handled: the next one skips exactly
// those entries, and removes them with its own batch.
TEST_F(EntryBatchTest, ARestartSkipsWhatTheProgressRecordSaysWasHandled) {
  env_.WriteFile(kQueue, std::string(kHeader) + "one\r\n" + kHeader + "two\r\n" + kHeader + "three\r\n");
  {
    EntryBatch first(kQueue);
    const std::vector<TakenEntry> entries = first.Take();
    first.Handled(entries[0]);
    first.Handled(entries[1]);
  }
  EntryBatch second(kQueue);
  const std::vector<TakenEntry> rest = second.Take();
  EXPECT_EQ(Texts(rest), std::vector<std::string>{"three\r\n"});
  EXPECT_EQ(second.handled(), 2);
  second.Handled(rest[0]);
  second.RemoveHandled(nothing_written_);
  EXPECT_EQ(env_.ReadFile(kQueue), "");
}

// Deferred entries keep their places: the removal takes out only the handled ones around
// them, the batch's next Take goes on after them, and a consumer that stops before the
// removal leaves them to be taken again while it skips the handled ones.
TEST_F(EntryBatchTest, DeferredEntriesStayInPlaceAndOnlyHandledOnesLeave) {
  const std::string queue = std::string(kHeader) + "one\r\n" + kHeader + "two\r\n" + kHeader + "three\r\n" +
                            kHeader + "four\r\n" + kHeader + "five\r\n";
  const auto defer_odd_handle_even = [](EntryBatch& batch) {
    const std::vector<TakenEntry> entries = batch.Take();
    ASSERT_EQ(entries.size(), 5u);
    for (size_t n = 0; n < 4; ++n) {
      if (n % 2 == 0) {
        batch.Deferred(entries[n]);
      } else {
        batch.Handled(entries[n]);
      }
    }
  };
  const std::string kept = std::string(kHeader) + "one\r\n" + kHeader + "three\r\n" + kHeader + "five\r\n";
  env_.WriteFile(kQueue, queue);
  {
    EntryBatch batch(kQueue);
    defer_odd_handle_even(batch);
    batch.RemoveHandled(nothing_written_);
    EXPECT_EQ(env_.ReadFile(kQueue), kept);
    EXPECT_EQ(Texts(batch.Take()), std::vector<std::string>{"five\r\n"});
    EXPECT_EQ(batch.Waiting(), 3);
  }
  env_.WriteFile(kQueue, queue);
  {
    EntryBatch first(kQueue);
    defer_odd_handle_even(first);
  }
  EntryBatch second(kQueue);
  EXPECT_EQ(second.Waiting(), 3);
  EXPECT_EQ(Texts(second.Take()), (std::vector<std::string>{"one\r\n", "three\r\n", "five\r\n"}));
  EXPECT_EQ(second.handled(), 2);
  second.RemoveHandled(nothing_written_);
  EXPECT_EQ(env_.ReadFile(kQueue), kept);
}

// The record counts only for the file and the bytes it was written for.
TEST_F(EntryBatchTest, ARecordOfAnotherFileOrOtherBytesIsIgnored) {
  const std::string queue = std::string(kHeader) + "one\r\n" + kHeader + "two\r\n";
  struct Case {
    const char* name;
    std::function<void(testing::TestEnv&)> change;
  } cases[] = {
      {"the queue was replaced", [&](testing::TestEnv& env) {
         env.WriteFile("C:\\B\\other", queue);
         env.RenameFile("C:\\B\\other", kQueue);
       }},
      {"its top was rewritten in place", [&](testing::TestEnv& env) {
         std::string changed = queue;
         changed[changed.find("one")] = 'O';
         env.WriteFile(kQueue, changed);
       }},
      {"the record is torn", [](testing::TestEnv& env) {
         std::string record = env.ReadFile(kProgress);
         record[20] = record[20] == '0' ? '1' : '0';
         env.WriteFile(kProgress, record);
       }},
  };
  for (const Case& c : cases) {
    env_.WriteFile(kQueue, queue);
    if (env_.Stat(kProgress).exists) env_.DeleteFile(kProgress);
    {
      EntryBatch first(kQueue);
      first.Handled(first.Take()[0]);
    }
    c.change(env_);
    EntryBatch second(kQueue);
    EXPECT_EQ(second.Take().size(), 2u) << c.name;
    EXPECT_EQ(second.handled(), 0) << c.name;
  }
}

// An entry larger than the limit is passed whole, without being held in memory, and
// copied aside in parts; the entries around it are taken as usual.
TEST_F(EntryBatchTest, AnOversizedEntryIsCopiedAsideWhole) {
  env_.WriteFile("C:\\FileLoc", "Entry Size Limit = 100000\r\n");
  std::string big;
  for (int n = 0; big.size() < 2500000; ++n) big += "line " + std::to_string(n) + " of a large entry\r\n";
  env_.WriteFile(kQueue, std::string(kHeader) + "small\r\n" + kHeader + big + kHeader + "after\r\n");
  EntryBatch batch(kQueue);
  EXPECT_EQ(batch.limit(), 100000);
  std::vector<std::string> texts;
  for (int round = 0; round < 5; ++round) {
    for (const TakenEntry& entry : batch.Take()) {
      if (entry.oversized) {
        EXPECT_EQ(entry.text, "");
        batch.CopyAside(entry, "C:\\B\\Input.Pof.bad", "Too large");
        texts.push_back("(aside)");
      } else {
        texts.push_back(entry.text);
      }
      batch.Handled(entry);
    }
    batch.RemoveHandled(nothing_written_);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"small\r\n", "(aside)", "after\r\n"}));
  EXPECT_EQ(env_.ReadFile(kQueue), "");
  EXPECT_EQ(env_.ReadFile("C:\\B\\Input.Pof.bad"), std::string(kHeader) + "Too large\r\n" + big);
}

#ifndef _WIN32
// POSIX only: links and permission bits as POSIX has them.
// Both ways of removing entries replace the queue with a file created exclusively beside
// it: a link planted at the replacement's name is not followed, a leftover is not reused,
// and the queue keeps its permissions.
TEST_F(EntryBatchTest, RemovalsKeepThePermissionsAndFollowNoPlantedLink) {
  const std::string queue = std::string(kHeader) + "one\r\n" + kHeader + "two\r\n";
  const std::string host_new = env_.Host("C:\\B") + "/.Input.Pof.new";
  const std::function<void()> removals[] = {
      [] {
        std::string path = kQueue;
        DeleteTopEntry(&path);
      },
      [this] {
        EntryBatch batch(kQueue);
        batch.Handled(batch.Take()[0]);
        batch.RemoveHandled(nothing_written_);
      },
  };
  for (const auto& remove : removals) {
    env_.WriteFile("C:\\B\\victim", "precious");
    env_.WriteFile(kQueue, queue);
    std::filesystem::permissions(env_.Host(kQueue), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
    std::filesystem::remove(host_new);
    std::filesystem::create_symlink(env_.Host("C:\\B\\victim"), host_new);
    remove();
    EXPECT_EQ(env_.ReadFile(kQueue), std::string(kHeader) + "two\r\n");
    EXPECT_EQ(env_.ReadFile("C:\\B\\victim"), "precious");
    const auto status = std::filesystem::symlink_status(env_.Host(kQueue));
    EXPECT_EQ(status.type(), std::filesystem::file_type::regular);
    EXPECT_EQ(status.permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
}
#endif

#ifndef _WIN32
// POSIX only: the work runs in forked copies of this test's state, killed with SIGKILL.
// The Windows host's crash safety is tested through started child processes
// (RewriteTest, EntryQueueSafetyTest).
// Each consumer run copies the entries it handles to an output queue; runs are killed
// with SIGKILL at random moments while a writer appends. Every entry arrives, in order,
// and each kill repeats at most one.
TEST_F(EntryBatchTest, AConsumerKilledAtRandomLosesNoneAndRepeatsAtMostOnePerKill) {
  const int kQueued = 300;
  const int kAppended = 100;
  const char kOutput[] = "C:\\B\\Output.Pof";
  int written = 0;
  const auto queue_entries = [&](int count) {
    for (const int end = written + count; written < end; ++written) {
      std::string path = kQueue;
      WriteEntry(&path, "entry " + std::to_string(written));
    }
  };
  queue_entries(kQueued);
  env_.WriteFile(kOutput, "");
  const pid_t writer = testing::StartChild([] {
    for (int n = kQueued; n < kQueued + kAppended; ++n) {
      std::string path = kQueue;
      WriteEntry(&path, "entry " + std::to_string(n));
      ::usleep(200);
    }
  });
  const auto consume = [&] {
    for (;;) {
      EntryBatch batch(kQueue);
      const std::vector<TakenEntry> entries = batch.Take();
      for (const TakenEntry& entry : entries) {
        std::string path = kOutput;
        WriteEntry(&path, entry.text);
        batch.Handled(entry);
      }
      // In steps of a few entries, so that kills also meet a rewrite between its steps.
      while (!batch.RemoveHandledStep(nothing_written_, 512)) {
      }
      if (entries.empty()) return;
    }
  };
  bool writer_done = false;
  const auto wait_for_writer = [&] {
    if (writer_done) return;
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    writer_done = true;
    written += kAppended;
  };
  const int kills = testing::RunKillingAtRandom(consume, 7, 3000, [&] {
    // The entries of a further series follow the writer's.
    wait_for_writer();
    queue_entries(kQueued);
  });
  wait_for_writer();
  // A last run after the writer is done drains what it appended after the final run.
  consume();

  testing::CopyTally tally;
  ASSERT_TRUE(testing::TallyCopies(AllTexts(kOutput), [](int n) { return "entry " + std::to_string(n); }, &tally));
  EXPECT_EQ(tally.whole, written);
  EXPECT_LE(tally.repeats + tally.torn, kills);
  EXPECT_EQ(env_.ReadFile(kQueue), "");
  EXPECT_FALSE(env_.Stat("C:\\B\\.Input.Pof.new").exists);
}

// Consumers that defer every entry for one of two receivers during some runs (as the
// relay does with a receiver kept locked), killed at random: each receiver gets every
// entry meant for it, in order, and each kill repeats at most one.
TEST_F(EntryBatchTest, AConsumerThatDefersSomeEntriesKeepsEachReceiversOrderWhenKilled) {
  const char* const kOutputs[] = {"C:\\B\\Even.Pof", "C:\\B\\Odd.Pof"};
  int queued = 0;
  const auto queue_entries = [&] {
    for (const int end = queued + 300; queued < end; ++queued) {
      std::string path = kQueue;
      WriteEntry(&path, "entry " + std::to_string(queued));
    }
  };
  queue_entries();
  for (const char* output : kOutputs) env_.WriteFile(output, "");
  const auto consume = [&](bool may_defer) {
    // Each run draws whether the first receiver is busy for the whole run.
    const bool busy = may_defer && std::random_device()() % 2 == 0;
    for (;;) {
      EntryBatch batch(kQueue);
      const std::vector<TakenEntry> entries = batch.Take();
      for (const TakenEntry& entry : entries) {
        const int receiver = std::stoi(entry.text.substr(6)) % 2;
        if (busy && receiver == 0) {
          batch.Deferred(entry);
          continue;
        }
        std::string path = kOutputs[receiver];
        WriteEntry(&path, entry.text);
        batch.Handled(entry);
      }
      batch.RemoveHandled(nothing_written_);
      if (entries.empty()) return;
    }
  };
  const int kills = testing::RunKillingAtRandom([&] { consume(true); }, 11, 3000, queue_entries);
  consume(false);

  int repeated = 0;
  for (int receiver = 0; receiver < 2; ++receiver) {
    testing::CopyTally tally;
    ASSERT_TRUE(testing::TallyCopies(
        AllTexts(kOutputs[receiver]), [receiver](int n) { return "entry " + std::to_string(2 * n + receiver); },
        &tally))
        << kOutputs[receiver];
    EXPECT_EQ(tally.whole, queued / 2) << kOutputs[receiver];
    repeated += tally.repeats + tally.torn;
  }
  EXPECT_LE(repeated, kills);
  EXPECT_EQ(env_.ReadFile(kQueue), "");
}
#endif

}  // namespace
}  // namespace vek::file
