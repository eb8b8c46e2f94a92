// The command intake: each tick handles the entries waiting in the incoming interface file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/error.h"
#ifndef _WIN32
#include "tests/support/fault_env.h"
#include "tests/support/kill_loop.h"
#endif
#include "tests/window/board_fixture.h"

namespace vek::window {
namespace {

using IntakeTest = BoardTest;

TEST_F(IntakeTest, MessagesAreStoredUnderTheirThreadWithTheSender) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
    const char* new_thread;  // appended to Threads, or "" when the thread is listed
  } cases[] = {
      {"SET SOURCE = NODE7\r\nImportant,Meeting at 10", "Important1", "[NODE7] Meeting at 10", ""},
      {"SET SOURCE = NODE7\r\nNotes", "Notes1", "[NODE7]", ""},
      {"SET SOURCE = NODE7\r\naThread, aMessage", "aThread1", "[NODE7]  aMessage", "aThread"},
      {"SET SOURCE = 0.0.0.0\r\nNotes,Hi", "Notes1", "[-] Hi", ""},
      {"Notes,no source line", "Notes1", "[NODE1] no source line", ""},
      {"SET SOURCE = NODE7\r\nNews,Hi", "News1", "[NODE7] Hi", "News"},
      // Commas after the first belong to the message, however many there are.
      {"SET SOURCE = NODE7\r\nNotes,Hello, world", "Notes1", "[NODE7] Hello, world", ""},
      // Line breaks become single spaces in the message (a lone CR reads as a line end)
      // and leave the thread name, so that the board line never splits.
      {"SET SOURCE = NODE7\r\nNotes,one\r\ntwo\rthree\nfour", "Notes1", "[NODE7] one two three four", ""},
      {"SET SOURCE = NODE7\r\nIm\nportant,x", "Important1", "[NODE7] x", ""},
      // Without a source line the body keeps its final CR LF, so "!" is no probe here.
      {"!", "!1", "[NODE1]", "!"},
  };
  for (const Case& c : cases) {
    ResetModules();
    RemoveFile(kBoard);
    Window fresh;
    LoadInto(fresh);
    Enqueue(c.text);
    fresh.ParseTimer();
    EXPECT_EQ(Board(c.key), c.value) << c.text;
    EXPECT_EQ(env.ReadFile(kInput), "") << c.text;
    std::vector<std::string> threads = {"Notes", "Important", "Status"};
    if (*c.new_thread != '\0') threads.push_back(c.new_thread);
    EXPECT_EQ(fresh.Threads.Items(), threads) << c.text;
    EXPECT_FALSE(env.Exists(kOutput)) << c.text;
  }
}

TEST_F(IntakeTest, ABodyWithThousandsOfCommasIsStoredWhole) {
  LoadBoard();
  const std::string commas(1500, ',');
  Enqueue("SET SOURCE = NODE7\r\nNotes,a" + commas + "b");
  window.ParseTimer();
  EXPECT_EQ(Board("Notes1"), "[NODE7] a" + commas + "b");
}

TEST_F(IntakeTest, AThreadInOtherLetterCaseJoinsTheListedThread) {
  LoadBoard();
  Enqueue("SET SOURCE = NODE7\r\nNotes,first");
  Enqueue("SET SOURCE = NODE2\r\nnotes,second");
  window.ParseTimer();
  window.ParseTimer();
  EXPECT_EQ(Board("Notes2"), "[NODE2] second");
  EXPECT_EQ(window.Threads.Count(), 3);
  // The tick leaves the view alone until the thread is selected again.
  EXPECT_EQ(window.MSGList.Count(), 0);
  window.ThreadsClick();
  EXPECT_EQ(window.MSGList.Count(), 2);
}

TEST_F(IntakeTest, ProbesAndUsageRequestsAreAnsweredInTheOutgoingFile) {
  struct Case {
    const char* text;
    const char* reply;
  } cases[] = {
      {"SET SOURCE = NODE7\r\n!", "SET SOURCE = NODE1\r\nSENDTO [NODE7] User:!!\r\n"},
      {"SET SOURCE = 0.0.0.0\r\n!", "SET SOURCE = NODE1\r\nDO User:!!\r\n"},
      {"SET SOURCE =\r\n!", "SET SOURCE = NODE1\r\nSENDTO [] User:!!\r\n"},
      {"SET SOURCE = NODE7\r\n?",
       "SET SOURCE = NODE1\r\nDO User:Brevant multi-user communcations service\r\n"
       "Brevant: aThread, aMessage\r\n\r\n"},
  };
  for (const Case& c : cases) {
    ResetModules();
    env.WriteFile(kOutput, "");
    Window fresh;
    LoadInto(fresh);
    Enqueue(c.text);
    fresh.ParseTimer();
    EXPECT_EQ(Sent(), std::vector<std::string>{c.reply}) << c.text;
    EXPECT_EQ(env.ReadFile(kInput), "") << c.text;
    EXPECT_FALSE(env.Exists(kBoard)) << c.text;
  }
}

TEST_F(IntakeTest, WithoutAnOutgoingFileTheReplyIsDroppedAndTheEntryRemoved) {
  WriteLocations();
  data::Set("C:\\FileLoc", "VEKC PO Input", "");
  env.WriteFile(kInput, "");
  window.Load();
  Enqueue("SET SOURCE = NODE7\r\n!");
  window.ParseTimer();
  EXPECT_EQ(env.ReadFile(kInput), "");
  EXPECT_FALSE(env.Exists(kOutput));
}

TEST_F(IntakeTest, AMissingIncomingFileIsAnEmptyQueueButAMissingFolderFails) {
  WriteLocations();
  window.Load();
  window.ParseTimer();
  EXPECT_FALSE(env.Exists(kInput));
  window.InterfaceFile = "C:\\Missing\\Input.Pof";
  try {
    window.ParseTimer();
    FAIL() << "no error";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kFileNotFound);
  }
}

#ifndef _WIN32
// POSIX only: symbolic links. A link planted at the incoming queue is refused: the file
// it points at is neither stored nor set aside in the shared folder, and stays as it was.
TEST_F(IntakeTest, ALinkAtTheIncomingFileIsRefusedAndNothingIsPublished) {
  WriteLocations();
  window.Load();
  const std::string secret = "--- Entry by QFT Default on 07-05-2003 14:23:45\r\nSET SOURCE = NODE7\r\nNotes,secret\r\n";
  env.WriteFile("C:\\Private\\credentials", secret);
  RemoveFile(kInput);
  ASSERT_EQ(::symlink(env.Host("C:\\Private\\credentials").c_str(), env.Host(kInput).c_str()), 0);
  try {
    window.ParseTimer();
    FAIL() << "read through a link";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kPermissionDenied) << error.what();
  }
  EXPECT_EQ(Board("Notes1"), "");
  EXPECT_FALSE(std::filesystem::exists(env.Host(kInput) + ".bad"));
  EXPECT_EQ(env.ReadFile("C:\\Private\\credentials"), secret);
}
#endif

TEST_F(IntakeTest, EntriesWithoutABodyAreRemovedSoTheQueueGoesOn) {
  const std::string next = "--- Entry by QFT Default on 07-05-2003 14:23:45\r\nSET SOURCE = NODE7\r\nNotes,Hi\r\n";
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"source line only", "--- Entry by a peer\r\nSET SOURCE = NODE9\r\n" + next},
      {"source line and blanks", "--- Entry by a peer\r\nSET SOURCE = NODE9\r\n   \r\n" + next},
      {"two header lines in a row", "--- Entry by a peer\r\n" + next},
  };
  for (const Case& c : cases) {
    ResetModules();
    RemoveFile(kBoard);
    Window fresh;
    LoadInto(fresh);
    env.WriteFile(kInput, c.file);
    fresh.ParseTimer();
    EXPECT_EQ(Board("Notes1"), "[NODE7] Hi") << c.name;
    EXPECT_EQ(env.ReadFile(kInput), "") << c.name;
  }
}

TEST_F(IntakeTest, AnIdleTickLeavesTheEmptyQueueAlone) {
  LoadBoard();
  window.ParseTimer();
  EXPECT_EQ(env.ReadFile(kInput), "");
  EXPECT_FALSE(env.Exists(kBoard));
  EXPECT_FALSE(env.Exists(kLog));
}

TEST_F(IntakeTest, AnEntryThatFailsIsSetAsideAndTheQueueGoesOn) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void()> arrange;
  } cases[] = {
      // The source line's "=" comes after its line end.
      {"unreadable source line", "SET SOURCE NODE7\r\nNotes,a=b", [] {}},
      // A key may not hold "=".
      {"thread name with =", "SET SOURCE = NODE7\r\nA=B,Hello", [] {}},
  };
  for (const Case& c : cases) {
    ResetModules();
    RemoveFile(kBoard);
    RemoveFile(kLog);
    RemoveFile(std::string(kInput) + ".bad");
    WriteLocations();
    c.arrange();
    env.WriteFile(kInput, "");
    Window fresh;
    fresh.Load();
    Enqueue(c.text);
    Enqueue("SET SOURCE = NODE7\r\nNotes,after");
    fresh.ParseTimer();
    const std::vector<std::string> aside = EntryTexts(env.ReadFile(std::string(kInput) + ".bad"));
    EXPECT_EQ(aside, std::vector<std::string>{std::string(c.text) + "\r\n"}) << c.name;
    const std::string log = env.ReadFile(kLog);
    EXPECT_NE(log.find("Moved an entry that failed from C:\\Brevant\\Input.Pof to C:\\Brevant\\Input.Pof.bad: "),
              std::string::npos)
        << c.name << ": " << log;
    EXPECT_EQ(Board("Notes1"), "[NODE7] after") << c.name;
    EXPECT_EQ(env.ReadFile(kInput), "") << c.name;
  }
}

// Every operation on a file whose path holds `part` (or only the operation `only`) fails
// with `error` until the hook is taken away.
void FailFilesHolding(testing::FaultEnv& faults, const std::string& part, int error,
                      std::optional<testing::Op> only = std::nullopt) {
  faults.before_step = [=](testing::Op op, const std::string& path) {
    if (path.find(part) != std::string::npos && (!only || op == *only)) {
      throw ErrorFromErrno(error, path, "injected");
    }
  };
}

// A failure of the files around an entry says nothing about the entry: it stays queued,
// nothing is set aside, the tick fails with the reason, and once the cause is gone the
// next tick takes the entry once.
TEST_F(IntakeTest, AnEntryThatMeetsAFileFailureStaysQueuedForTheNextTick) {
  const auto FirstEntry = [this](const std::string& path) {
    const std::vector<std::string> texts = env.Exists(path) ? EntryTexts(env.ReadFile(path)) : std::vector<std::string>{};
    return texts.empty() ? std::string() : texts.front();
  };
  struct Case {
    const char* name;
    const char* text;
    std::function<void(Window&)> fail;
    std::function<void()> mend;
    std::function<std::string()> result;
    const char* expected;
  } cases[] = {
      {"board databank at the file size limit", "SET SOURCE = NODE7\r\nNotes,Hi",
       [this](Window&) { FailFilesHolding(faults, "BrvData", EFBIG); }, [this] { faults.before_step = nullptr; },
       [this] { return Board("Notes1"); }, "[NODE7] Hi"},
      {"disk full under the outgoing file", "SET SOURCE = NODE7\r\n!",
       [this](Window&) { FailFilesHolding(faults, "PO.Pof", ENOSPC); }, [this] { faults.before_step = nullptr; },
       [=] { return FirstEntry(kOutput); }, "SET SOURCE = NODE1\r\nSENDTO [NODE7] User:!!\r\n"},
      {"STATUS unreadable for an entry without a source line", "Notes,mine",
       [this](Window&) { FailFilesHolding(faults, "STATUS", EIO); }, [this] { faults.before_step = nullptr; },
       [this] { return Board("Notes1"); }, "[NODE1] mine"},
      {"outgoing file in a missing folder", "SET SOURCE = NODE7\r\n!",
       [](Window& board) { board.POInputFile = "C:\\Later\\PO.Pof"; },
       [this] { env.CreateFolders("C:\\Later"); },
       [=] { return FirstEntry("C:\\Later\\PO.Pof"); },
       "SET SOURCE = NODE1\r\nSENDTO [NODE7] User:!!\r\n"},
  };
  for (const Case& c : cases) {
    ResetModules();
    RemoveFile(kBoard);
    RemoveFile(std::string(kInput) + ".bad");
    env.WriteFile(kOutput, "");
    Window fresh;
    LoadInto(fresh);
    c.fail(fresh);
    Enqueue(c.text);
    for (int tick = 0; tick < 3; ++tick) EXPECT_THROW(fresh.ParseTimer(), VekError) << c.name;
    c.mend();
    EXPECT_NE(env.ReadFile(kInput), "") << c.name;
    EXPECT_FALSE(env.Exists(std::string(kInput) + ".bad")) << c.name;
    fresh.ParseTimer();
    EXPECT_EQ(c.result(), c.expected) << c.name;
    EXPECT_EQ(env.ReadFile(kInput), "") << c.name;
    EXPECT_FALSE(env.Exists(std::string(kInput) + ".bad")) << c.name;
  }
}

// The activity log describes work done: when it cannot be written, an entry set aside
// or dropped is not brought back, so it is set aside once and the queue goes on.
TEST_F(IntakeTest, ALogThatCannotBeWrittenStopsNoEntry) {
  const struct {
    const char* name;
    const char* text;
    size_t aside;
  } cases[] = {
      {"set aside", "SET SOURCE = NODE7\r\nA=B,Hello", 1},
      {"without a body", "SET SOURCE = NODE9\r\n ", 0},
  };
  for (const auto& c : cases) {
    ResetModules();
    RemoveFile(kBoard);
    RemoveFile(std::string(kInput) + ".bad");
    Window fresh;
    LoadInto(fresh);
    FailFilesHolding(faults, "Brevant.log", EACCES);
    Enqueue(c.text);
    Enqueue("SET SOURCE = NODE7\r\nNotes,after");
    fresh.ParseTimer();
    fresh.ParseTimer();
    faults.before_step = nullptr;
    EXPECT_EQ(EntryTexts(env.ReadFile(std::string(kInput) + ".bad")).size(), c.aside) << c.name;
    EXPECT_EQ(Board("Notes1"), "[NODE7] after") << c.name;
    EXPECT_EQ(Board("Notes2"), "") << c.name;
    EXPECT_EQ(env.ReadFile(kInput), "") << c.name;
  }
}

// When the record of handled entries cannot be written (a full disk, a link in its
// place), the tick stops after the entry it stored and fails with the reason; the ticks
// after it store nothing again, and once the record can be written the queue goes on.
TEST_F(IntakeTest, AProgressRecordThatCannotBeWrittenStopsTheIntakeWithoutRepeats) {
  const std::string progress = "C:\\Brevant\\.Input.Pof.handled";
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::function<void()> mend;
    const char* stored;  // what the first tick stored before it stopped
  };
  std::vector<Case> cases = {
      {"disk full", [this] { FailFilesHolding(faults, ".handled", ENOSPC, testing::Op::kCreateExclusive); }, [this] { faults.before_step = nullptr; }, "[NODE7] m1"},
  };
#ifndef _WIN32
  // A link in its place is refused already when the record is read: nothing is stored.
  cases.push_back({"dangling link",
                   [&] {
                     std::filesystem::remove(env.Host(progress));
                     std::filesystem::create_symlink(env.Host("C:\\Brevant") + "/gone", env.Host(progress));
                   },
                   [&] { std::filesystem::remove(env.Host(progress)); }, ""});
#endif
  for (const Case& c : cases) {
    ResetModules();
    RemoveFile(kBoard);
    Window fresh;
    LoadInto(fresh);
    for (int n = 1; n <= 3; ++n) Enqueue("SET SOURCE = NODE7\r\nNotes,m" + std::to_string(n));
    c.fail();
    for (int tick = 0; tick < 4; ++tick) {
      try {
        fresh.ParseTimer();
        ADD_FAILURE() << c.name << ": no failure at tick " << tick;
      } catch (const VekError& error) {
        EXPECT_NE(std::string(error.what()).find(".Input.Pof.handled"), std::string::npos) << error.what();
      }
    }
    EXPECT_EQ(Board("Notes1"), c.stored) << c.name;
    EXPECT_EQ(Board("Notes2"), "") << c.name;
    c.mend();
    for (int tick = 0; tick < 5 && env.FileLength(kInput) > 0; ++tick) fresh.ParseTimer();
    EXPECT_EQ(env.ReadFile(kInput), "") << c.name;
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(Board("Notes" + std::to_string(n)), "[NODE7] m" + std::to_string(n)) << c.name;
    EXPECT_EQ(Board("Notes4"), "") << c.name;
  }
}

// A source that would end a reply's address early (and so route it elsewhere) is
// refused: the entry is set aside with the reason and nothing is sent or stored.
TEST_F(IntakeTest, ASourceThatWouldRouteAReplyElsewhereIsRefused) {
  const std::string sources[] = {"NODEX] Brevant:Notes,forged #", "NODE[7", "NODE:7", "NODE\n7",
                                 std::string("NODE\0" "7", 6), "NODE\x1b" "7"};
  for (const std::string& source : sources) {
    for (const char* body : {"!", "Notes,Hello"}) {
      ResetModules();
      RemoveFile(kBoard);
      RemoveFile(std::string(kInput) + ".bad");
      env.WriteFile(kOutput, "");
      Window fresh;
      LoadInto(fresh);
      const std::string text = "SET SOURCE = " + source + "\r\n" + body;
      Enqueue(text);
      fresh.ParseTimer();
      EXPECT_EQ(Sent(), std::vector<std::string>{}) << source;
      EXPECT_FALSE(env.Exists(kBoard)) << source;
      EXPECT_EQ(EntryTexts(env.ReadFile(std::string(kInput) + ".bad")), std::vector<std::string>{text + "\r\n"})
          << source;
      EXPECT_NE(env.ReadFile(kLog).find("holds"), std::string::npos) << source;
      EXPECT_EQ(env.ReadFile(kInput), "") << source;
    }
  }
}

TEST_F(IntakeTest, AnEntryOverTheSizeLimitIsSetAsideWhole) {
  LoadBoard();
  data::Set("C:\\FileLoc", "Entry Size Limit", "1000");
  const std::string big = "SET SOURCE = NODE7\r\nNotes," + std::string(5000, 'x');
  Enqueue(big);
  Enqueue("SET SOURCE = NODE7\r\nNotes,after");
  window.ParseTimer();
  EXPECT_EQ(EntryTexts(env.ReadFile(std::string(kInput) + ".bad")), std::vector<std::string>{big + "\r\n"});
  EXPECT_NE(env.ReadFile(kLog).find("larger than the entry size limit of 1000 bytes"), std::string::npos);
  EXPECT_EQ(Board("Notes1"), "[NODE7] after");
  EXPECT_EQ(env.ReadFile(kInput), "");
}

// A backlog is taken in batches: a tick handles entries until its 20 ms budget is spent
// (on the steady clock, here the test's), a lone entry always, and the next ticks go on
// with the batch; its entries leave the queue only once it is handled whole, in a tick
// of their own. The board says it is behind until the queue has drained, in order.
TEST_F(IntakeTest, ABacklogIsHandledManyEntriesPerTickWithinTheBudget) {
  const struct {
    double seconds_per_reading;  // how far the clock moves at each look at it
    int first_tick;              // entries the first tick handles
  } cases[] = {{0.0, 40}, {0.007, 3}, {0.012, 2}, {1.0, 1}};
  const int kBacklog = 40;
  for (const auto& c : cases) {
    ResetModules();
    RemoveFile(kBoard);
    env.WriteFile(kInput, "");
    Window fresh;
    LoadInto(fresh);
    for (int n = 1; n <= kBacklog; ++n) Enqueue("SET SOURCE = NODE7\r\nNotes,m" + std::to_string(n));
    env.advance_per_steady_read = c.seconds_per_reading;
    fresh.Tick();
    EXPECT_NE(Board("Notes" + std::to_string(c.first_tick)), "") << c.seconds_per_reading;
    EXPECT_EQ(Board("Notes" + std::to_string(c.first_tick + 1)), "") << c.seconds_per_reading;
    EXPECT_EQ(fresh.Behind(), c.first_tick < kBacklog) << c.seconds_per_reading;
    if (c.first_tick < kBacklog) {
      for (int tick = 0; tick < kBacklog && Board("Notes" + std::to_string(kBacklog)).empty(); ++tick) {
        EXPECT_EQ(EntryTexts(env.ReadFile(kInput)).size(), static_cast<size_t>(kBacklog)) << c.seconds_per_reading;
        EXPECT_TRUE(fresh.Behind()) << c.seconds_per_reading;
        fresh.Tick();
      }
      EXPECT_EQ(EntryTexts(env.ReadFile(kInput)).size(), static_cast<size_t>(kBacklog)) << c.seconds_per_reading;
      EXPECT_TRUE(fresh.Behind()) << c.seconds_per_reading;
      Enqueue("SET SOURCE = NODE7\r\nNotes,later");
      fresh.Tick();
      EXPECT_EQ(EntryTexts(env.ReadFile(kInput)), std::vector<std::string>{"SET SOURCE = NODE7\r\nNotes,later\r\n"})
          << c.seconds_per_reading;
      EXPECT_EQ(Board("Notes" + std::to_string(kBacklog + 1)), "") << c.seconds_per_reading;
      EXPECT_TRUE(fresh.Behind()) << c.seconds_per_reading;
    }
    for (int tick = 0; tick < 3 && fresh.Behind(); ++tick) fresh.Tick();
    env.advance_per_steady_read = 0.0;
    EXPECT_FALSE(fresh.Behind()) << c.seconds_per_reading;
    EXPECT_EQ(env.ReadFile(kInput), "");
    for (int n = 1; n <= kBacklog; ++n) {
      EXPECT_EQ(Board("Notes" + std::to_string(n)), "[NODE7] m" + std::to_string(n)) << c.seconds_per_reading;
    }
    if (c.first_tick < kBacklog) {
      EXPECT_EQ(Board("Notes" + std::to_string(kBacklog + 1)), "[NODE7] later");
    }
  }
}

// A board that goes in the middle of a batch first removes the entries it handled: its
// progress record would not be trusted after a restart of the machine, which would
// store them again.
TEST_F(IntakeTest, ABoardThatGoesRemovesTheEntriesItsIntakeHandled) {
  LoadBoard();
  for (int n = 1; n <= 5; ++n) Enqueue("SET SOURCE = NODE7\r\nNotes,m" + std::to_string(n));
  env.advance_per_steady_read = 1.0;  // one entry a tick
  window.Tick();
  window.Tick();
  env.advance_per_steady_read = 0.0;
  ASSERT_EQ(Board("Notes2"), "[NODE7] m2");
  ASSERT_EQ(EntryTexts(env.ReadFile(kInput)).size(), 5u);
  window.Unload();
  EXPECT_EQ(EntryTexts(env.ReadFile(kInput)),
            (std::vector<std::string>{"SET SOURCE = NODE7\r\nNotes,m3\r\n", "SET SOURCE = NODE7\r\nNotes,m4\r\n",
                                      "SET SOURCE = NODE7\r\nNotes,m5\r\n"}));
  EXPECT_EQ(Board("Notes3"), "");
}

// A tick that fails leaves its entries for the next tick instead of trying again at
// once, over and over.
TEST_F(IntakeTest, AFailingTickIsNotBehind) {
  LoadBoard();
  env.CreateFolders(kBoard);
  Enqueue("SET SOURCE = NODE7\r\nNotes,m1");
  Enqueue("SET SOURCE = NODE7\r\nNotes,m2");
  EXPECT_ANY_THROW(window.Tick());
  EXPECT_FALSE(window.Behind());
  EXPECT_EQ(EntryTexts(env.ReadFile(kInput)).size(), 2u);
}

#ifndef _WIN32
// POSIX only: the work runs in forked copies of this test's state, killed with SIGKILL.
// The Windows host's crash safety is tested through started child processes
// (RewriteTest, EntryQueueSafetyTest).
// Boards killed with SIGKILL at random moments while they drain a backlog: every message
// is stored, in order, and each kill stores at most one twice.
TEST_F(IntakeTest, ABoardKilledAtRandomLosesNoneAndRepeatsAtMostOnePerKill) {
  WriteLocations();
  env.WriteFile(kInput, "");
  int queued = 0;
  const auto queue_backlog = [&] {
    for (const int end = queued + 300; queued < end; ++queued) {
      Enqueue("SET SOURCE = NODE7\r\nNotes,m" + std::to_string(queued));
    }
  };
  queue_backlog();
  const auto drain = [this] {
    ResetModules();
    Window board;
    board.Load();
    while (env.FileLength(kInput) > 0) board.ParseTimer();
  };
  const int kills = testing::RunKillingAtRandom(drain, 11, 5000, queue_backlog);
  ResetModules();
  int duplicates = 0;
  int expected = 0;
  for (int serial = 1;; ++serial) {
    const std::string value = Board("Notes" + std::to_string(serial));
    if (value.empty()) break;
    int n = -1;
    ASSERT_EQ(std::sscanf(value.c_str(), "[NODE7] m%d", &n), 1) << value;
    if (n == expected - 1) {
      ++duplicates;
    } else {
      ASSERT_EQ(n, expected) << "out of order or lost at serial " << serial;
      ++expected;
    }
  }
  EXPECT_EQ(expected, queued);
  EXPECT_LE(duplicates, kills);
}
#endif

// Events handled inside a tick can bring the next tick before the first has ended.
TEST(IntakeReentryTest, ATickStartedDuringATickTakesNothing) {
  ResetModules();
  testing::TestEnv env;
  testing::FaultEnv faults(env);
  std::function<void()> nested;
  faults.before_step = [&](testing::Op op, const std::string& path) {
    if (nested && op == testing::Op::kOpenForAppending && path.find("BrvData") != std::string::npos) {
      auto run = std::move(nested);
      nested = nullptr;
      run();
    }
  };
  ScopedEnv scoped(faults);
  env.WriteFile("C:\\FileLoc", std::string("STATUS = ") + kStatus + "\r\nBrevant interface = " + kInput +
                                   "\r\nBrevant data = " + kBoard + "\r\n");
  env.WriteFile(kStatus, "Local ID = NODE1\r\n");
  env.WriteFile(kInput, "");
  Window window;
  window.Load();
  std::string queue = kInput;
  file::WriteEntry(&queue, "SET SOURCE = NODE7\r\nNotes,first");
  file::WriteEntry(&queue, "SET SOURCE = NODE2\r\nNotes,second");
  // The nested tick comes while the first message is being stored.
  nested = [&] { window.ParseTimer(); };
  window.ParseTimer();
  window.ParseTimer();
  EXPECT_EQ(data::Query(kBoard, "Notes1"), "[NODE7] first");
  EXPECT_EQ(data::Query(kBoard, "Notes2"), "[NODE2] second");
  EXPECT_EQ(data::Query(kBoard, "Notes3"), "");
  EXPECT_EQ(env.ReadFile(kInput), "");
  ResetModules();
}

// A power failure at any step of the ticks that take a batch: after the restart and the
// ticks that empty the queue, every message is on the board, none more than twice (a
// batch whose removal did not reach the disk is taken again). The batch is handled in
// one tick, or one entry a tick with its removal in a tick of its own.
TEST_F(IntakeTest, APowerFailureAtAnyStepOfATickLosesNoMessage) {
  const std::vector<std::string> messages = {"one", "two", "three"};
  const struct {
    double seconds_per_reading;  // of the steady clock while the batch is taken
    int ticks;
  } cases[] = {{0.0, 1}, {1.0, 4}};
  for (const auto& c : cases) {
    std::optional<Window> board;
    testing::SweepPowerLoss(
        faults, env.root(),
        [&] {
          board.reset();
          ResetModules();
          std::filesystem::remove_all(env.Host("C:\\Brevant"));
          std::filesystem::remove_all(env.Host("C:\\Cluster"));
          board.emplace();
          LoadInto(*board);
          // An earlier tick left its progress record.
          Enqueue("SET SOURCE = NODE7\r\nNotes,zero");
          board->ParseTimer();
          for (const std::string& message : messages) Enqueue("SET SOURCE = NODE7\r\nNotes," + message);
        },
        [&] {
          // The power takes the board with it: its open files close before the restart,
          // as Windows replaces no file that is still open.
          struct EndsWithTheWork {
            std::optional<Window>& board;
            testing::TestEnv& env;
            ~EndsWithTheWork() {
              board.reset();
              env.advance_per_steady_read = 0.0;
            }
          } ends{board, env};
          env.advance_per_steady_read = c.seconds_per_reading;
          for (int tick = 0; tick < c.ticks; ++tick) board->ParseTimer();
        },
        [&](const std::string& where, bool returned) {
          ResetModules();
          if (returned) {
            EXPECT_EQ(EntryTexts(env.ReadFile(kInput)).size(), 0u) << where;
          }
          board.emplace();
          board->Load();
          for (int tick = 0; tick < 5 && !EntryTexts(env.ReadFile(kInput)).empty(); ++tick) board->ParseTimer();
          EXPECT_EQ(EntryTexts(env.ReadFile(kInput)).size(), 0u) << where;
          std::map<std::string, int> copies;
          for (int serial = 1;; ++serial) {
            const std::string value = Board("Notes" + std::to_string(serial));
            if (value.empty()) break;
            ++copies[value];
          }
          const std::string run = std::to_string(c.ticks) + " ticks, " + where;
          for (const std::string& message : messages) {
            EXPECT_GE(copies["[NODE7] " + message], 1) << run << ": lost " << message;
            EXPECT_LE(copies["[NODE7] " + message], 2) << run << ": " << message;
          }
        });
  }
}

}  // namespace
}  // namespace vek::window
