// Probing a serial list in one pass gives what probing it with one Query per serial
// gives: the same answer, the same read cache slots and the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "data/caches.h"
#include "data/line_format.h"
#include "data/module_state.h"
#include "data/query.h"
#include "data/serial_probe.h"
#include "tests/data/data_fixture.h"
#include "tests/support/test_host.h"

namespace vek::data {
namespace {

const char kBank[] = "C:\\DB\\Bank";

using SerialProbeTest = DataTest;

struct Outcome {
  int32_t serial = 0;
  std::string content;
  Cache<KeyValueSlot> read_cache;
};

TEST_F(SerialProbeTest, OnePassMatchesOneQueryPerSerial) {
  std::mt19937 random(11);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const char* const bases[] = {"Notes", " Notes", "notes", "Note", "No tes ", "   "};
  for (int round = 0; round < 300; ++round) {
    const std::string base = bases[pick(6)];
    // A list with what lists meet: other letter case, spaces around keys, repeated and
    // padded numbers, gaps, empty and blank values, lines without "=".
    std::string content;
    const int length = pick(12);
    for (int n = 1; n <= length + 3; ++n) {
      if (pick(8) == 0) continue;
      std::string key = (pick(4) == 0 ? std::string("NOTES") : std::string("Notes")) + std::to_string(n);
      if (pick(6) == 0) key = " " + key + " ";
      if (pick(10) == 0) key = "Notes0" + std::to_string(n);
      if (pick(10) == 0) key = "No tes " + std::to_string(n);
      if (pick(10) == 0) key = std::to_string(n);
      const char* values[] = {"[NODE7] hi", "", "   ", "x=y"};
      content += key + "=" + values[pick(10) == 0 ? 1 + pick(3) : (pick(2) ? 0 : 3)] + "\r\n";
      if (pick(10) == 0) content += "no entry\r\n";
      if (pick(12) == 0) content += "Notes" + std::to_string(n) + "=later\r\n";
    }
    if (content.empty()) content = "x=1\r\n";
    // Slots of earlier reads and writes of this file version.
    std::vector<std::pair<bool, std::pair<std::string, std::string>>> slots;
    for (int i = pick(5); i > 0; --i) {
      slots.push_back({pick(2) == 0, {base + std::to_string(1 + pick(length + 3)), pick(4) ? "v" : ""}});
    }

    Outcome outcomes[2];
    for (int way = 0; way < 2; ++way) {
      ResetDataModule();
      DataModule().DatabankTempDir = "C:\\TEMP";
      env.WriteFile(kBank, content);
      testing::SetModifiedTime(env.Host(kBank), 5000000000000);
      const std::string stamp = FileStamp(kBank);
      for (const auto& slot : slots) {
        if (slot.first) {
          FillWriteCache(kBank, stamp, slot.second.first, slot.second.second);
        } else {
          FillReadCache(kBank, stamp, slot.second.first, slot.second.second);
        }
      }
      Outcome& outcome = outcomes[way];
      if (way == 0) {
        outcome.serial = 1;
        while (!Query(kBank, base + std::to_string(outcome.serial)).empty()) ++outcome.serial;
      } else {
        // Lists made ready in one pass beforehand are probed alike.
        if (pick(2) == 0) PrepareSerialLists(kBank, {"Other", base, base + "1", "=x"});
        outcome.serial = ProbeFirstFreeSerial(kBank, base);
      }
      outcome.content = env.ReadFile(kBank);
      outcome.read_cache = DataModule().ReadCache;
      // Each run writes its own file and a removal gives it a new stamp; the stamps differ
      // between the runs (the identity of the file is part of them), their roles do not.
      for (KeyValueSlot& slot : outcome.read_cache.Slots) {
        if (slot.Stamp == stamp) {
          slot.Stamp = "as written";
        } else if (!slot.Stamp.empty()) {
          slot.Stamp = "after removal";
        }
      }
    }
    const std::string label = "round " + std::to_string(round) + " base [" + base + "]\n" + content;
    ASSERT_EQ(outcomes[1].serial, outcomes[0].serial) << label;
    ASSERT_EQ(outcomes[1].content, outcomes[0].content) << label;
    ASSERT_EQ(outcomes[1].read_cache.LastSlot, outcomes[0].read_cache.LastSlot) << label;
    for (int i = 0; i < 4; ++i) {
      const KeyValueSlot& a = outcomes[0].read_cache.Slots[i];
      const KeyValueSlot& b = outcomes[1].read_cache.Slots[i];
      ASSERT_EQ(b.DatabankPath, a.DatabankPath) << label << "slot " << i;
      ASSERT_EQ(b.Stamp, a.Stamp) << label << "slot " << i;
      ASSERT_EQ(b.Key, a.Key) << label << "slot " << i;
      ASSERT_EQ(b.Value, a.Value) << label << "slot " << i;
    }
  }
}

TEST_F(SerialProbeTest, QueryThroughAListsMemoFindsWhatASearchFinds) {
  // After passes over lists of the file, Query answers a list's serials from their
  // memos: every answer must be the value of the key's first line in the file as it is.
  std::mt19937 random(5);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const char* const keys[] = {"Notes", "notes", " Notes", "Notes0", "Note", "Other", "No tes ", ""};
  const char* const values[] = {"=v", "=", "= w ", "=x=y", "", " =z"};
  for (int round = 0; round < 200; ++round) {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
    std::string content;
    for (int i = pick(30); i > 0; --i) {
      content += std::string(keys[pick(8)]) + std::to_string(1 + pick(9)) + values[pick(6)] + (pick(8) ? "\r\n" : "\r");
    }
    // An unfinished last line stays out of the memos.
    if (pick(2) == 0) content += std::string(keys[pick(3)]) + std::to_string(1 + pick(9)) + "=last";
    if (content.empty()) content = "x=1\r\n";
    env.WriteFile(kBank, content);
    testing::SetModifiedTime(env.Host(kBank), 5000000000000);
    if (pick(2) == 0) {
      PrepareSerialLists(kBank, {"Notes", "Other"});
    } else {
      ProbeFirstFreeSerial(kBank, "Notes");
    }
    for (int probe = 0; probe < 12; ++probe) {
      const std::string key = std::string(keys[pick(8)]) + (pick(6) == 0 ? "0" : "") + std::to_string(1 + pick(10)) +
                              (pick(5) == 0 ? " " : "");
      const std::string before = env.ReadFile(kBank);
      EntryLine line;
      const std::string expected = FindEntryLine(before, key, line) ? std::string(line.Value()) : "";
      ASSERT_EQ(Query(kBank, key), expected) << "round " << round << " key [" << key << "]\n" << before;
      // A Query of a blank value removed its line: passes over the new version follow.
      if (pick(4) == 0) ProbeFirstFreeSerial(kBank, pick(2) ? "Notes" : "Other");
    }
  }
}

TEST_F(SerialProbeTest, GoesOnFromTheLastPassWhileTheFileBeginsTheSame) {
  // Each step changes the file as another process might; the probe after it must give
  // the answer of a fresh pass, whatever the pass before it kept.
  auto append = [](std::string more) { return [more](const std::string& old) { return old + more; }; };
  std::string ten_to_thirty_nine;
  for (int n = 10; n <= 39; ++n) ten_to_thirty_nine += "Notes" + std::to_string(n) + "=m\r\n";
  struct Step {
    const char* what;
    std::function<std::string(const std::string&)> change;
    int32_t next;
  } steps[] = {
      {"a serial far beyond the file's length", [](const std::string&) { return "Notes1=a\r\nNotes2=b\r\nNotes40=z\r\n"; }, 3},
      {"a last line ending in CR", append("Notes3=c\r\nNotes5=e\r"), 4},
      {"its LF, then an unfinished blank line", append("\nNotes4=d\r\nNotes9="), 6},
      {"the unfinished line gets its value", append("x\r\nNotes6=f\r\nNotes7=g\r\nNotes8=h\r\n"), 10},
      {"the far serial comes within reach", append(ten_to_thirty_nine), 41},
      {"only the stamp moves on", [](const std::string& old) { return old; }, 41},
      {"an early line changes in place",
       [](const std::string& old) { return "Notes1=a\r\nNotes2 b" + old.substr(std::string("Notes1=a\r\nNotes2=b").size()); },
       2},
      {"the file is cut short", [](const std::string&) { return std::string("Notes1=a\r\nNotes2=b\r\nNotes3=c"); }, 4},
      {"a repeated key below its first line", append("\r\nNotes4=d\r\nNOTES2=\r\n"), 5},
  };
  std::string content;
  time_t second = 5000;
  for (const Step& step : steps) {
    content = step.change(content);
    env.WriteFile(kBank, content);
    ++second;
    testing::SetModifiedTime(env.Host(kBank), second * int64_t{1000000000});
    EXPECT_EQ(ProbeFirstFreeSerial(kBank, "Notes"), step.next) << step.what;
    content = env.ReadFile(kBank);
  }
}

TEST(SerialLinesTest, APassAfterAnyChangeFindsWhatAFreshPassFinds) {
  // Random changes of a list (appends, rewrites anywhere, new files): the pass that goes
  // on from the memo of the last one must record what a pass without a memo records.
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  auto random_line = [&] {
    const char* keys[] = {"Notes", "NOTES", " Notes", "Notes0", "Other", "no entry", "Notes 1"};
    const char* values[] = {"=v", "=", "= ", " = w", "=x=y", ""};
    std::string line = keys[pick(7)] + std::to_string(pick(10) == 0 ? 70000 + pick(3) : 1 + pick(12));
    line += values[pick(6)];
    const char* ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n\r\n"};
    return line + ends[pick(5)];
  };
  auto random_text = [&](int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += random_line();
    return text;
  };
  // Two lists of one databank, each going on from its own last pass.
  SerialPassMemos memos;
  std::string content = random_text(40);
  for (int round = 0; round < 3000; ++round) {
    std::string changed = content;
    const size_t at = changed.empty() ? 0 : static_cast<size_t>(pick(static_cast<int>(changed.size())));
    switch (pick(6)) {
      case 0:  // the first line rewritten
        changed.replace(0, std::min(changed.size(), changed.find('\r') + 1), random_line());
        break;
      case 1:  // one byte changed, a line end among others
        if (!changed.empty()) changed[at] = "\r\nN=1 "[pick(6)];
        break;
      case 2:  // lines inserted
        changed.insert(at, random_text(1 + pick(3)));
        break;
      case 3:  // bytes removed
        changed.erase(at, static_cast<size_t>(1 + pick(60)));
        break;
      case 4:  // an unfinished last line
        changed += "Notes" + std::to_string(1 + pick(12)) + "=u";
        break;
      default:  // a new file
        if (pick(4) == 0) changed = random_text(pick(40));
        break;
    }
    content = changed;
    for (const char* list : {"Notes", "Other"}) {
      if (pick(3) == 0) continue;
      const SerialLines reused(&memos, "C:\\DB\\Bank", content, list);
      const SerialLines fresh(nullptr, "C:\\DB\\Bank", content, list);
      const std::string label = "round " + std::to_string(round) + " list " + list + "\n" + content;
      ASSERT_EQ(reused.FirstFreeFrom(1), fresh.FirstFreeFrom(1)) << label;
      for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 70000, 70001, 70002}) {
        ASSERT_EQ(reused.LineStart(n), fresh.LineStart(n)) << label << "serial " << n;
        ASSERT_EQ(reused.Blank(n), fresh.Blank(n)) << label << "serial " << n;
      }
    }
  }
}

TEST_F(SerialProbeTest, ProbesOneByOneWithTheLogOnOrCachingOff) {
  env.WriteFile(kBank, "Notes1=a\r\nNotes2=b\r\n");
  DataModule().IOLogOn = true;
  EXPECT_EQ(ProbeFirstFreeSerial(kBank, "Notes"), 3);
  EXPECT_EQ(LogTexts().size(), 3u);
  DataModule().IOLogOn = false;
  DataModule().CachingOff = true;
  EXPECT_EQ(ProbeFirstFreeSerial(kBank, "Notes"), 3);
  EXPECT_EQ(ProbeFirstFreeSerial("C:\\DB\\Missing", "Notes"), 1);
}

}  // namespace
}  // namespace vek::data
