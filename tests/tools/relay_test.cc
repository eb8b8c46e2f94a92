#include "tools/relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/set.h"
#include "file/entry_queue.h"
#include "platform/error.h"
#include "platform/lock_wait.h"
#include "platform/process_identity.h"
#include "status/entry_source.h"
#ifndef _WIN32
#include "tests/support/kill_loop.h"
#endif
#include "tests/support/fault_env.h"
#include "tests/support/store_fixture.h"
#include "tests/tools/tool_modules.h"
#include "tests/support/test_env.h"

namespace vek::cluster {
namespace {

constexpr char kOutgoing[] = "C:\\OUT\\Outgoing.Pof";
constexpr char kBrevantA[] = "S:\\In\\A\\Brevant.Pof";
constexpr char kUserA[] = "S:\\In\\A\\User.Pof";
constexpr char kBrevantB[] = "S:\\In\\B\\Brevant.Pof";
constexpr char kUserB[] = "S:\\In\\B\\User.Pof";

// Node NODEA runs the relay; NODEB is another node; both list their Brevant and User
// interface files in the cluster-nodes folder S:\Nodes.
class RelayTest : public testing::StoreFixture<> {
 protected:
  RelayTest()
      : StoreFixture(vek::tools::ResetToolModules) {}

  void SetUp() override {
    env_.WriteFile("C:\\FileLoc",
                   "STATUS=C:\\STATUS\r\nVEKC PO Input=C:\\OUT\\Outgoing.Pof\r\n"
                   "VEKC Cluster Nodes=S:\\Nodes\r\n");
    env_.WriteFile("C:\\STATUS", "Local ID=NODEA\r\n");
    env_.WriteFile("S:\\Nodes\\NODEA",
                   "Brevant interface=S:\\In\\A\\Brevant.Pof\r\nUser interface=S:\\In\\A\\User.Pof\r\n");
    env_.WriteFile("S:\\Nodes\\NODEB",
                   "Brevant interface = S:\\In\\B\\Brevant.Pof\r\nUser interface=S:\\In\\B\\User.Pof\r\n"
                   "Broken interface=S:\\Missing\\Broken.Pof\r\n");
    for (const char* incoming : {kBrevantA, kUserA, kBrevantB, kUserB}) env_.WriteFile(incoming, "");
    env_.WriteFile(kOutgoing, "");
  }

  // Appends an entry to the outgoing file as the board does.
  void Post(const std::string& source, const std::string& body) {
    std::string own_source = source;
    std::string path = kOutgoing;
    file::WriteEntry(&path, status::ComposeEntry(&own_source, body));
  }

  // Every entry text of an interface file, top first.
  std::vector<std::string> EntryTexts(const std::string& interface_file) {
    std::vector<std::string> texts;
    std::string path = interface_file;
    while (env_.FileLength(path) > 0) {
      texts.push_back(file::ReadTopEntry(&path));
      file::DeleteTopEntry(&path);
    }
    return texts;
  }

  Relay MakeRelay() { return Relay(ReadRelaySettings()); }

  static bool Always() { return true; }

  testing::TestEnv& env_ = env;
};

TEST(RelayAddressTest, ReadsBothFormsAndRefusesOthers) {
  struct Case {
    const char* body;
    bool local;
    const char* node;
    const char* application;
    const char* message;
  } cases[] = {
      {"SENDTO [NODEB] Brevant:Notes,Hi", false, "NODEB", "Brevant", "Notes,Hi"},
      {"SENDTO [] User:!!", false, "", "User", "!!"},
      {"SENDTO [N 7]User :a:b\r\nc", false, "N 7", "User", "a:b\r\nc"},
      {"DO User:!!", true, "", "User", "!!"},
      {"DO Brevant:", true, "", "Brevant", ""},
  };
  for (const Case& c : cases) {
    const std::optional<Address> address = ParseAddress(c.body);
    ASSERT_TRUE(address.has_value()) << c.body;
    EXPECT_EQ(address->local, c.local) << c.body;
    EXPECT_EQ(address->node, c.node) << c.body;
    EXPECT_EQ(address->application, c.application) << c.body;
    EXPECT_EQ(address->message, c.message) << c.body;
  }
  for (const char* refused : {"SENDTO [NODEB Brevant:Hi", "SENDTO [NODEB] Brevant", "SENDTO [NODEB] :Hi",
                              "DO Bre\r\nvant:Hi", "sendto [NODEB] Brevant:Hi", "Notes,Hello"}) {
    EXPECT_FALSE(ParseAddress(refused).has_value()) << refused;
  }
}

TEST_F(RelayTest, DeliversEveryQueuedEntryInOnePollAsAnOrdinaryEntry) {
  struct Case {
    const char* source;  // nullptr: written without a source line
    const char* body;
    const char* target;
    const char* delivered_source;
    const char* delivered_body;
  } cases[] = {
      {"0.0.0.0", "SENDTO [NODEB] Brevant:Notes,Hello", kBrevantB, "NODEA", "Notes,Hello"},
      {"NODEC", "SENDTO [nodeb] User:!!", kUserB, "NODEC", "!!"},
      {"0.0.0.0", "DO User:Brevant multi-user communcations service\r\nBrevant: aThread, aMessage\r\n",
       kUserA, "NODEA", "Brevant multi-user communcations service\r\nBrevant: aThread, aMessage\r\n"},
      {"NODEB", "DO Brevant:Notes,two\r\nlines  ", kBrevantA, "NODEB", "Notes,two\r\nlines  "},
      {nullptr, "SENDTO [NODEB] Brevant:Notes,no source line", kBrevantB, "NODEA",
       "Notes,no source line"},
  };
  // A header without text at the top carries nothing and must not hold up the queue.
  env_.WriteFile(kOutgoing, "--- Entry by QFT Default on 07-05-2003 14:23:45\r\n");
  for (const Case& c : cases) {
    if (c.source != nullptr) {
      Post(c.source, c.body);
    } else {
      std::string path = kOutgoing;
      file::WriteEntry(&path, c.body);
    }
  }

  Relay relay = MakeRelay();
  const DrainCount count = relay.Drain(Always);
  EXPECT_EQ(count.delivered, 5);
  EXPECT_EQ(count.undelivered, 0);
  EXPECT_EQ(env_.FileLength(kOutgoing), 0);

  std::map<std::string, std::vector<std::string>> expected;
  for (const Case& c : cases) {
    // Exactly what the sender would have read had it written to the target itself.
    expected[c.target].push_back(std::string("SET SOURCE = ") + c.delivered_source + "\r\n" +
                                 c.delivered_body + "\r\n");
  }
  for (const auto& [target, texts] : expected) EXPECT_EQ(EntryTexts(target), texts) << target;
  EXPECT_FALSE(env_.Exists(relay.UndeliveredFile()));
}

// An incoming file that another process keeps locked holds up a pass only for the wait's
// bound, once: its entries go back to the queue in their order, the other nodes are
// served, and a later pass delivers them when the lock is free.
TEST_F(RelayTest, AnIncomingFileKeptLockedIsSkippedAndServedLater) {
  Post("NODEA", "SENDTO [NODEB] Brevant:Notes,first");
  Post("NODEA", "SENDTO [NODEB] User:!!");
  Post("NODEA", "SENDTO [NODEB] Brevant:Notes,second");
  Relay relay = MakeRelay();
  const ScopedLockWait short_waits(100);
  {
    const auto held = env_.LockFile(kBrevantB);
    const DrainCount count = relay.Drain(Always);
    EXPECT_EQ(count.delivered, 1);
    EXPECT_GE(count.deferred, 2);
    EXPECT_EQ(count.undelivered, 0);
    EXPECT_EQ(env_.FileLength(kBrevantB), 0);
  }
  EXPECT_EQ(EntryTexts(kUserB), std::vector<std::string>{"SET SOURCE = NODEA\r\n!!\r\n"});
  EXPECT_EQ(relay.Drain(Always).delivered, 2);
  EXPECT_EQ(EntryTexts(kBrevantB), (std::vector<std::string>{"SET SOURCE = NODEA\r\nNotes,first\r\n",
                                                            "SET SOURCE = NODEA\r\nNotes,second\r\n"}));
  EXPECT_EQ(env_.FileLength(kOutgoing), 0);
  EXPECT_FALSE(env_.Exists(relay.UndeliveredFile()));
}

// Each incoming file receives its entries in the order they were queued, whatever holds
// some of them back: a pass during which the file is kept locked, with more of its
// entries queued beyond the entries one batch reads, and that pass cut by its time
// budget, a stop request or a failure. Entries for other files are not held up by the
// locked one.
TEST_F(RelayTest, EachIncomingFileReceivesItsEntriesInOrderWhateverIsDeferred) {
  struct Case {
    const char* name;
    double seconds_per_clock_read;  // the relay's clock, read before and after each entry
    int entries_before_stop;        // -1: never asked to stop
    bool fails;                     // an entry that cannot be set aside comes early
  } cases[] = {
      {"locked for a pass", 0, -1, false},
      {"the batch's time is up", 0.2, -1, false},
      {"a stop is asked", 0, 7, false},
      {"an entry fails", 0, -1, true},
  };
  const ScopedLockWait short_waits(100);
  // More than one batch reads: the later entries for the locked file lie beyond it.
  const std::string padding(1000, 'x');
  for (const Case& c : cases) {
    SetUp();
    std::vector<std::string> locked_file;
    std::vector<std::string> other_file;
    for (int n = 0; n < 300; ++n) {
      if (c.fails && n == 5) Post("NODEA", "SENDTO [NODEX] Brevant:Hi");
      const std::string message = "m" + std::to_string(n) + padding;
      const bool other = n % 3 == 1;
      Post("NODEA", std::string("SENDTO [NODEB] ") + (other ? "User:" : "Brevant:") + message);
      (other ? other_file : locked_file).push_back("SET SOURCE = NODEA\r\n" + message + "\r\n");
    }
    Relay relay = MakeRelay();
    if (c.fails) std::filesystem::create_directories(env_.Host(relay.UndeliveredFile()));
    env_.advance_per_steady_read = c.seconds_per_clock_read;
    int asked = 0;
    {
      const auto held = env_.LockFile(kBrevantB);
      try {
        relay.Drain([&] { return c.entries_before_stop < 0 || ++asked <= c.entries_before_stop; });
        EXPECT_FALSE(c.fails) << c.name;
      } catch (const VekError&) {
        EXPECT_TRUE(c.fails) << c.name;
      }
    }
    if (c.entries_before_stop < 0 && !c.fails) {
      EXPECT_EQ(EntryTexts(kUserB), other_file) << c.name << ": the other file was held up";
      other_file.clear();
    }
    env_.advance_per_steady_read = 0;
    std::filesystem::remove_all(env_.Host(relay.UndeliveredFile()));
    relay.Drain(Always);
    EXPECT_EQ(env_.FileLength(kOutgoing), 0) << c.name;
    EXPECT_EQ(EntryTexts(kBrevantB), locked_file) << c.name;
    EXPECT_EQ(EntryTexts(kUserB), other_file) << c.name;
  }
}

// A post made while the relay waits is delivered at once: no time passes on the relay's
// clock. With polling asked for (no change is told), it is delivered when the interval
// has passed.
TEST_F(RelayTest, AChangeOfTheOutgoingFileStartsAPassAtOnce) {
  for (const bool poll_only : {false, true}) {
    SCOPED_TRACE(poll_only ? "polling" : "told of changes");
    SetPollOnly(poll_only);
    Relay relay = MakeRelay();
    const auto watch = env_.WatchFile(kOutgoing);
    const auto now = [this] { return env_.SteadyNanoseconds(); };
    int waits = 0;
    int64_t posted = -1;
    int64_t delivered = -1;
    env_.on_watch_wait = [&] {
      if (++waits == 2) {
        Post("NODEA", "SENDTO [NODEB] User:!!");
        posted = now();
      }
    };
    const auto keep_going = [&] {
      if (delivered < 0 && env_.FileLength(kUserB) > 0) delivered = now();
      return waits < 4;
    };
    relay.Serve(*watch, 1000, keep_going, [](const std::string& failure) { FAIL() << failure; });
    env_.on_watch_wait = nullptr;
    ASSERT_GE(posted, 0);
    ASSERT_GE(delivered, 0);
    EXPECT_EQ(delivered - posted, poll_only ? 1000000000 : 0);
    EXPECT_EQ(EntryTexts(kUserB), std::vector<std::string>{"SET SOURCE = NODEA\r\n!!\r\n"});
  }
  SetPollOnly(false);
}

TEST_F(RelayTest, KeepsUndeliverableEntriesWithTheirReasonAndGoesOn) {
  struct Case {
    const char* body;
    const char* reason;
  } cases[] = {
      {"SENDTO [NODEX] Brevant:Hi", "unknown node [NODEX]"},
      {"SENDTO [NODEB] Mail:Hi", "unknown application [Mail] on node [NODEB]"},
      {"SENDTO [..\\Nodes\\NODEB] Brevant:Hi", "invalid node name [..\\Nodes\\NODEB]"},
      {"Notes,Hello", "no address"},
      {"SENDTO [NODEB] Brevant:  ", "nothing to deliver to Brevant"},
      {"SENDTO [NODEB] Broken:Hi", "cannot write to [S:\\Missing\\Broken.Pof]"},
  };
  for (const Case& c : cases) Post("NODEA", c.body);
  // A source that would end the reply's address early is not passed on.
  Post("NODEX] Brevant:Notes,forged #", "SENDTO [NODEB] Brevant:!");
  Post("NODEA", "SENDTO [NODEB] Brevant:Notes,after the failures");

  Relay relay = MakeRelay();
  const DrainCount count = relay.Drain(Always);
  EXPECT_EQ(count.undelivered, 7);
  EXPECT_EQ(count.delivered, 1);
  EXPECT_EQ(EntryTexts(kBrevantB),
            std::vector<std::string>{"SET SOURCE = NODEA\r\nNotes,after the failures\r\n"});

  std::vector<std::string> kept = EntryTexts(relay.UndeliveredFile());
  ASSERT_EQ(kept.size(), std::size(cases) + 1);
  EXPECT_EQ(kept.back().rfind("Undelivered: invalid source [NODEX] Brevant:Notes,forged #]", 0), 0u) << kept.back();
  kept.pop_back();
  const std::string log = env_.ReadFile("C:\\PROG\\Relay.log");
  for (size_t i = 0; i < kept.size(); ++i) {
    const size_t line_end = kept[i].find("\r\n");
    const std::string first_line = kept[i].substr(0, line_end);
    EXPECT_EQ(first_line.rfind("Undelivered: ", 0), 0u) << first_line;
    EXPECT_NE(first_line.find(cases[i].reason), std::string::npos) << first_line;
    // The entry itself follows unchanged.
    EXPECT_EQ(kept[i].substr(line_end + 2),
              std::string("SET SOURCE = NODEA\r\n") + cases[i].body + "\r\n");
    EXPECT_NE(log.find(cases[i].reason), std::string::npos) << cases[i].reason;
  }
}

TEST_F(RelayTest, AnEntryThatCannotBeSetAsideStaysQueued) {
  Post("NODEA", "SENDTO [NODEX] Brevant:Hi");
  Relay relay = MakeRelay();
  std::filesystem::create_directories(env_.Host(relay.UndeliveredFile()));
  EXPECT_THROW(relay.Drain(Always), VekError);
  std::string path = kOutgoing;
  EXPECT_EQ(file::ReadTopEntry(&path), "SET SOURCE = NODEA\r\nSENDTO [NODEX] Brevant:Hi\r\n");
}

TEST_F(RelayTest, StopsBetweenEntriesWhenAsked) {
  Post("NODEA", "SENDTO [NODEB] Brevant:Notes,one");
  Post("NODEA", "SENDTO [NODEB] Brevant:Notes,two");
  Relay relay = MakeRelay();
  int asked = 0;
  const DrainCount count = relay.Drain([&asked] { return ++asked == 1; });
  EXPECT_EQ(count.delivered, 1);
  std::string path = kOutgoing;
  EXPECT_EQ(file::ReadTopEntry(&path), "SET SOURCE = NODEA\r\nSENDTO [NODEB] Brevant:Notes,two\r\n");
}

// A node file in the shared folder may name any file; the relay writes only into
// ordinary files in folders within its delivery roots.
TEST_F(RelayTest, DeliversOnlyWithinTheDeliveryRoots) {
  env_.WriteFile("C:\\OUT\\victim", "");
  std::filesystem::create_directories(env_.Host("S:\\In\\B") + "/Folder.Pof");
  struct Case {
    const char* target;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"C:\\OUT\\victim", "outside the delivery roots"},
      {"S:\\In\\B\\Folder.Pof", "is not an ordinary file"},
  };
#ifndef _WIN32
  // Making links takes a privilege on Windows (and Wine makes none).
  std::filesystem::create_symlink(env_.Host("C:\\OUT\\victim"), env_.Host("S:\\In\\B") + "/Link.Pof");
  std::filesystem::create_directory_symlink(env_.Host("C:\\OUT"), env_.Host("S:\\In") + "/Escape");
  cases.push_back({"S:\\In\\Escape\\victim", "outside the delivery roots"});
  cases.push_back({"S:\\In\\B\\Link.Pof", "is a link"});
#endif
  for (const Case& c : cases) {
    env_.WriteFile("S:\\Nodes\\EVIL", std::string("Brevant interface=") + c.target + "\r\n");
    Post("NODEA", "SENDTO [EVIL] Brevant:Notes,planted");
    Relay relay = MakeRelay();
    EXPECT_EQ(relay.Drain(Always).undelivered, 1) << c.target;
    const std::vector<std::string> kept = EntryTexts(relay.UndeliveredFile());
    ASSERT_EQ(kept.size(), 1u) << c.target;
    EXPECT_NE(kept[0].find(c.reason), std::string::npos) << kept[0];
  }
  EXPECT_EQ(env_.ReadFile("C:\\OUT\\victim"), "");

  // "VEKC Delivery Roots" widens the roots.
  data::Set("C:\\FileLoc", "VEKC Delivery Roots", " C:\\Other ; C:\\OUT");
  env_.WriteFile("S:\\Nodes\\EVIL", "Brevant interface=C:\\OUT\\victim\r\n");
  Post("NODEA", "SENDTO [EVIL] Brevant:Notes,allowed");
  Relay relay = MakeRelay();
  EXPECT_EQ(relay.Drain(Always).delivered, 1);
  EXPECT_EQ(EntryTexts("C:\\OUT\\victim"), std::vector<std::string>{"SET SOURCE = NODEA\r\nNotes,allowed\r\n"});
}

#ifndef _WIN32
// POSIX only: symbolic links. A folder on the target's path swapped for a link between
// the relay's check and its write: the write still lands in the folder that was checked
// (now moved), never where the link leads.
TEST_F(RelayTest, AFolderSwappedForALinkAfterTheCheckSendsNoWriteOutside) {
  Post("NODEA", "SENDTO [NODEB] Brevant:Notes,swapped");
  testing::FaultEnv faults(env_);
  ScopedEnv scoped(faults);
  bool swapped = false;
  faults.before_step = [&](testing::Op op, const std::string& path) {
    if (swapped || op != testing::Op::kLockFile || path.find("Brevant.Pof") == std::string::npos) return;
    swapped = true;
    std::filesystem::rename(env_.Host("S:\\In\\B"), env_.root() + "/S/In/Moved");
    std::filesystem::create_directory_symlink(env_.Host("C:\\OUT"), env_.root() + "/S/In/B");
  };
  Relay relay = MakeRelay();
  EXPECT_EQ(relay.Drain(Always).delivered, 1);
  EXPECT_TRUE(swapped);
  EXPECT_FALSE(std::filesystem::exists(env_.Host("C:\\OUT") + "/Brevant.Pof"));
  EXPECT_EQ(EntryTexts("S:\\In\\Moved\\Brevant.Pof"),
            std::vector<std::string>{"SET SOURCE = NODEA\r\nNotes,swapped\r\n"});
}
#endif

TEST_F(RelayTest, AnEntryOverTheSizeLimitIsKeptWhole) {
  data::Set("C:\\FileLoc", "Entry Size Limit", "1000");
  const std::string body = "SENDTO [NODEB] Brevant:Notes," + std::string(5000, 'x');
  Post("NODEA", body);
  Relay relay = MakeRelay();
  EXPECT_EQ(relay.Drain(Always).undelivered, 1);
  EXPECT_EQ(EntryTexts(relay.UndeliveredFile()),
            std::vector<std::string>{"Undelivered: larger than the entry size limit of 1000 bytes\r\n"
                                     "SET SOURCE = NODEA\r\n" + body + "\r\n"});
  EXPECT_EQ(EntryTexts(kBrevantB), std::vector<std::string>{});
}

TEST_F(RelayTest, TheSummarySaysWhatHappenedToTheBacklog) {
  Post("NODEA", "SENDTO [NODEB] Brevant:Notes,one");
  Post("NODEA", "SENDTO [NODEX] Brevant:Notes,nowhere");
  Post("NODEA", "SENDTO [NODEB] Brevant:Notes,two");
  Relay relay = MakeRelay();
  int asked = 0;
  relay.Drain([&asked] { return ++asked <= 2; });
  EXPECT_EQ(relay.set_aside(), 1);
  EXPECT_EQ(relay.Summary(), "1 delivered, 1 set aside, 1 left for retry");
  relay.Drain(Always);
  EXPECT_EQ(relay.Summary(), "1 delivered, 0 set aside, 0 left for retry");
}

// The claim holds for the outgoing file, not for one spelling of its path: a relay named
// to the same queue in other letter cases (or, on POSIX, through a linked folder) is
// refused while the first holds it.
TEST_F(RelayTest, TheClaimHoldsForTheFileWhateverItsSpelling) {
  Relay first = MakeRelay();
  first.Claim();
  std::vector<std::string> spellings = {"C:\\OUT\\OUTGOING.POF", "C:\\out\\outgoing.pof"};
#ifndef _WIN32
  std::filesystem::create_directory_symlink(env_.Host("C:\\OUT"), env_.root() + "/C/Linked");
  spellings.push_back("C:\\Linked\\OutGoing.pof");
#endif
  for (const std::string& spelling : spellings) {
    RelaySettings settings = ReadRelaySettings();
    settings.outgoing_file = spelling;
    Relay other(settings);
    try {
      other.Claim();
      ADD_FAILURE() << "a second relay claimed " << spelling;
    } catch (const VekError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kFileInUse) << spelling;
      EXPECT_NE(std::string(error.what()).find("another relay is running on it: " + ProcessIdentity()),
                std::string::npos)
          << error.what();
    }
  }
}

#ifndef _WIN32
// POSIX only: the work runs in forked copies of this test's state, killed with SIGKILL.
// The Windows host's crash safety is tested through started child processes
// (RewriteTest, EntryQueueSafetyTest).
// A second relay on the same outgoing file, in another process, is refused while the
// first runs, and may claim it once the first is gone.
TEST_F(RelayTest, OneRelayPerOutgoingFile) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t first = testing::StartChild([&] {
    Relay relay = MakeRelay();
    relay.Claim();
    ::write(ready[1], "x", 1);
    ::pause();
  });
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  Relay second = MakeRelay();
  try {
    second.Claim();
    ADD_FAILURE() << "a second relay claimed the outgoing file";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kFileInUse);
  }
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  EXPECT_NO_THROW(second.Claim());
  ::close(ready[0]);
  ::close(ready[1]);
}
#endif

#ifndef _WIN32
// POSIX only: the work runs in forked copies of this test's state, killed with SIGKILL.
// The Windows host's crash safety is tested through started child processes
// (RewriteTest, EntryQueueSafetyTest).
// Relays killed with SIGKILL at random moments while they drain a backlog: every entry
// is delivered, in order, and each kill delivers at most one twice.
TEST_F(RelayTest, ARelayKilledAtRandomLosesNoneAndDeliversAtMostOneTwicePerKill) {
  int posted = 0;
  const auto post_backlog = [&] {
    for (const int end = posted + 300; posted < end; ++posted) {
      Post("NODEA", "SENDTO [NODEB] Brevant:Notes,m" + std::to_string(posted));
    }
  };
  post_backlog();
  const auto drain = [this] {
    Relay relay = MakeRelay();
    relay.Claim();
    relay.Drain(Always);
  };
  const int kills = testing::RunKillingAtRandom(drain, 5, 5000, post_backlog);
  testing::CopyTally tally;
  ASSERT_TRUE(testing::TallyCopies(
      EntryTexts(kBrevantB), [](int n) { return "SET SOURCE = NODEA\r\nNotes,m" + std::to_string(n); }, &tally));
  EXPECT_EQ(tally.whole, posted);
  EXPECT_LE(tally.repeats + tally.torn, kills);
  EXPECT_EQ(env_.FileLength(kOutgoing), 0);
}
#endif

// A power failure at any step of a delivery: after the restart and a drain to the end,
// every entry reached its receiver, none more than twice (a batch whose removal did not
// reach the disk is delivered again), and only an unsynced end of a receiver is torn.
TEST_F(RelayTest, APowerFailureAtAnyStepLosesNoEntry) {
  const std::vector<std::string> messages = {"Notes,one", "Notes,two", "Notes,three"};
  testing::SweepPowerLoss(
      faults, env_.root(),
      [&] {
        ResetModules();
        std::filesystem::remove_all(env_.Host("C:\\OUT"));
        SetUp();
        // An earlier drain left its progress record.
        Post("NODEA", "SENDTO [NODEB] Brevant:Notes,zero");
        MakeRelay().Drain(Always);
        for (const std::string& message : messages) Post("NODEA", "SENDTO [NODEB] Brevant:" + message);
      },
      [&] { MakeRelay().Drain(Always); },
      [&](const std::string& where, bool returned) {
        ResetModules();
        if (returned) {
          EXPECT_EQ(env_.FileLength(kOutgoing), 0) << where;
        }
        MakeRelay().Drain(Always);
        EXPECT_EQ(env_.FileLength(kOutgoing), 0) << where;
        std::map<std::string, int> copies;
        size_t next = 0;
        for (const std::string& text : EntryTexts(kBrevantB)) {
          const auto known = std::find_if(messages.begin(), messages.end(),
                                          [&](const std::string& m) { return text.find(m) != std::string::npos; });
          if (known != messages.end()) {
            if (++copies[*known] == 1) {
              EXPECT_EQ(*known, messages[next++]) << where << ": out of order";
            }
          } else if (text.find("zero") == std::string::npos) {
            EXPECT_NE(where.find("some unsynced bytes kept"), std::string::npos) << where << ": torn " << text;
          }
        }
        for (const std::string& message : messages) {
          EXPECT_GE(copies[message], 1) << where << ": lost " << message;
          EXPECT_LE(copies[message], 2) << where << ": " << message;
        }
      });
}

}  // namespace
}  // namespace vek::cluster
