// Queues under a power failure at every step: a hand-over loses no entry and repeats
// at most the entries of its batch, a queue rewrite leaves the old or the new queue, and
// what is reported done survives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "file/entry_batch.h"
#include "file/entry_queue.h"
#include "platform/write_durability.h"
#include "tests/file/file_fixture.h"

namespace vek::file {
namespace {

const char kQueue[] = "C:\\B\\Input.Pof";
const char kReceiver[] = "C:\\R\\Input.Brv";
const char kHeader[] = "--- Entry by QFT Default on 07-05-2003 14:23:45\r\n";
const std::vector<std::string> kTexts = {"one\r\n", "two\r\n", "three\r\n"};

class PowerLossTest : public FileFixture {
 protected:
  // The queue with the three entries, and nothing else on the drives but the progress
  // record of an earlier batch.
  void Prepare() {
    ResetModules();
    std::filesystem::remove_all(env_.Host("C:\\B"));
    std::filesystem::remove_all(env_.Host("C:\\R"));
    std::filesystem::remove_all(env_.Host("C:\\TEMP"));
    env_.CreateFolders("C:\\TEMP");
    env_.CreateFolders("C:\\R");
    std::string queue = std::string(kHeader) + "zero\r\n";
    for (const std::string& text : kTexts) queue += kHeader + text;
    env_.WriteFile(kQueue, queue);
    // An earlier batch took the first entry, and left its progress record.
    EntryBatch earlier(kQueue);
    earlier.Handled(earlier.Take().front());
    PendingSyncs nothing_written;
    earlier.RemoveHandled(nothing_written);
  }

  // The texts of the entries in a queue file, top first (none when it is missing).
  std::vector<std::string> TextsIn(const std::string& path) {
    if (!env_.Exists(path)) return {};
    EntryBatch reader(path);
    std::vector<std::string> texts;
    for (const TakenEntry& entry : reader.Take()) texts.push_back(entry.text);
    return texts;
  }

  // One consumer's pass: every entry but `deferred` handed to the receiver, then removed
  // in one batch.
  static void HandOver(const std::string& deferred = "") {
    EntryBatch batch(kQueue);
    PendingSyncs receivers;
    for (const TakenEntry& entry : batch.Take()) {
      if (entry.text == deferred) {
        batch.Deferred(entry);
        continue;
      }
      std::string receiver = kReceiver;
      WriteEntry(&receiver, entry.text.substr(0, entry.text.size() - 2));
      batch.Handled(entry);
    }
    batch.RemoveHandled(receivers);
  }
};

TEST_F(PowerLossTest, AHandOverLosesNothingAndRepeatsAtMostItsBatch) {
  SweepPowerLoss(
      faults, env_.root(), [this] { Prepare(); }, [] { HandOver(); },
      [this](const std::string& where, bool returned) {
        if (returned) {
          EXPECT_TRUE(TextsIn(kQueue).empty()) << where << ": a removal reported done did not survive";
        }
        // A consumer started after the restart finishes the work.
        ResetModules();
        HandOver();
        EXPECT_TRUE(TextsIn(kQueue).empty()) << where;
        const std::vector<std::string> received = TextsIn(kReceiver);
        size_t next = 0;
        int repeats = 0;
        for (const std::string& text : received) {
          if (next < kTexts.size() && text == kTexts[next]) {
            ++next;
          } else if (std::find(kTexts.begin(), kTexts.end(), text) != kTexts.end()) {
            ++repeats;  // an entry handed over again after its batch was lost
          } else {
            // Only the unsynced end of an append can be torn, and then it was handed over again.
            EXPECT_NE(where.find("some unsynced bytes kept"), std::string::npos) << where << ": torn " << text;
          }
        }
        EXPECT_EQ(next, kTexts.size()) << where << ": an entry was lost";
        EXPECT_LE(repeats, static_cast<int>(kTexts.size())) << where;
      });
}

// A batch that defers the middle entry removes the others around it: whatever step the
// power fails at, the deferred entry stays queued and reaches the receiver once, later.
TEST_F(PowerLossTest, ADeferredEntrySurvivesTheRemovalAroundIt) {
  SweepPowerLoss(
      faults, env_.root(), [this] { Prepare(); }, [] { HandOver(kTexts[1]); },
      [this](const std::string& where, bool returned) {
        if (returned) {
          EXPECT_EQ(TextsIn(kQueue), std::vector<std::string>{kTexts[1]}) << where;
        }
        ResetModules();
        HandOver();
        EXPECT_TRUE(TextsIn(kQueue).empty()) << where;
        std::map<std::string, int> copies;
        for (const std::string& text : TextsIn(kReceiver)) {
          if (std::find(kTexts.begin(), kTexts.end(), text) != kTexts.end()) {
            ++copies[text];
          } else {
            EXPECT_NE(where.find("some unsynced bytes kept"), std::string::npos) << where << ": torn " << text;
          }
        }
        for (const std::string& text : kTexts) {
          EXPECT_GE(copies[text], 1) << where << ": lost " << text;
          EXPECT_LE(copies[text], text == kTexts[1] ? 1 : 2) << where << ": " << text;
        }
      });
}

TEST_F(PowerLossTest, ARewriteOfTheQueueLeavesTheOldOrTheNewAndSurvivesOnceDone) {
  SweepPowerLoss(
      faults, env_.root(), [this] { Prepare(); },
      [] {
        std::string path = kQueue;
        DeleteTopEntry(&path);
      },
      [this](const std::string& where, bool returned) {
        const std::vector<std::string> left = TextsIn(kQueue);
        const std::vector<std::string> rest(kTexts.begin() + 1, kTexts.end());
        if (returned) {
          EXPECT_EQ(left, rest) << where;
        } else {
          EXPECT_TRUE(left == kTexts || left == rest) << where;
        }
      });
}

TEST_F(PowerLossTest, AnEntryWrittenWithEveryWriteDurableSurvivesOnceDone) {
  SetEveryWriteDurable(true);
  SweepPowerLoss(
      faults, env_.root(), [this] { Prepare(); },
      [] {
        std::string path = kQueue;
        WriteEntry(&path, "four");
      },
      [this](const std::string& where, bool returned) {
        std::vector<std::string> with = kTexts;
        with.push_back("four\r\n");
        const std::vector<std::string> found = TextsIn(kQueue);
        if (returned) {
          EXPECT_EQ(found, with) << where;
        } else if (found.size() == with.size() && where.find("some unsynced bytes kept") != std::string::npos) {
          // The unsynced end of the append, cut anywhere.
          EXPECT_EQ(with.back().compare(0, found.back().size(), found.back()), 0) << where;
        } else {
          EXPECT_TRUE(found == kTexts || found == with) << where;
        }
      });
  SetEveryWriteDurable(false);
}

}  // namespace
}  // namespace vek::file
