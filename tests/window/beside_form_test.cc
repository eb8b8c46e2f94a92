// What the board adds around the form: the live thread, arrival times, unread counts kept
// across restarts, threads found at start, the conversation, search, the draft's
// protection and the presence in the node file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/window/board_fixture.h"
#include "window/stamp_text.h"
#include "window/stored_threads.h"

namespace vek::window {
namespace {

const std::string kTimes = std::string(kBoard) + ".times";
const std::string kRead = std::string(kBoard) + ".read";
const char kNow[] = "2003-07-05 14:23:45";

class BesideFormTest : public BoardTest {
 protected:
  void Load(Window& target, const std::vector<std::string>& users = {"NODE2", "NODE7", "NODE9"}) {
    if (!env.Exists(kBoard)) {
      env.WriteFile(kBoard, "Notes1=[NODE7] first\r\nNotes2=[NODE2] second\r\nImportant1=[NODE9] urgent\r\n");
    }
    LoadInto(target, users);
  }
  // Ticks until the incoming queue is empty.
  void Drain(Window& target) {
    for (int i = 0; i < 20 && env.ReadFile(kInput) != ""; ++i) target.Tick();
    target.Tick();
  }
  int Thread(const Window& target, const std::string& name) {
    for (int i = 0; i < target.Threads.Count(); ++i) {
      if (target.Threads.Item(i) == name) return i;
    }
    return -1;
  }
};

TEST_F(BesideFormTest, NewMessagesOfTheShownThreadAppearWhereTheUserLeftTheList) {
  Load(window);
  window.MSGList.Select(0);
  window.MSGListClick();
  Enqueue("SET SOURCE = NODE7\r\nNotes,third");
  Enqueue("SET SOURCE = NODE9\r\nImportant,second urgent");
  Enqueue("SET SOURCE = NODE2\r\nNotes,fourth");
  Drain(window);
  EXPECT_EQ(window.MSGList.Items(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(window.MSGList.ListIndex(), 0);
  EXPECT_EQ(window.MSG.text, "[NODE7] first");
  EXPECT_EQ(window.UnreadCount(Thread(window, "Notes")), 0);
  EXPECT_EQ(window.UnreadCount(Thread(window, "Important")), 2);
  EXPECT_EQ(window.Arrivals(), 3);
  // Each arrival has its time; what was stored before has none.
  EXPECT_EQ(data::Query(kTimes, "Notes3"), kNow);
  EXPECT_EQ(data::Query(kTimes, "Notes4"), kNow);
  EXPECT_EQ(data::Query(kTimes, "Important2"), kNow);
  EXPECT_EQ(data::Query(kTimes, "Notes2"), "");

  // A draft is left alone while messages arrive.
  window.MSGDblClick();
  window.MSG.text = "my reply";
  Enqueue("SET SOURCE = NODE7\r\nNotes,fifth");
  Drain(window);
  EXPECT_EQ(window.MSGList.Count(), 5);
  EXPECT_EQ(window.MSG.text, "my reply");
  EXPECT_FALSE(window.MSG.locked);
}

TEST_F(BesideFormTest, WhatWasReadAndPeersThreadsOutliveARestart) {
  env.WriteFile(kBoard, "Notes1=[NODE7] first\r\nImportant1=[NODE9] urgent\r\nBuilds1=[NODE7] b1\r\n"
                        "Builds2=[NODE7] b2\r\n");
  {
    Window first;
    Load(first);
    EXPECT_EQ(first.Threads.Items(), (std::vector<std::string>{"Notes", "Important", "Status", "Builds"}));
    EXPECT_EQ(first.UnreadCount(Thread(first, "Notes")), 0);  // shown at start
    EXPECT_EQ(first.UnreadCount(Thread(first, "Builds")), 2);
    first.Threads.Select(Thread(first, "Builds"));
    first.ThreadsClick();
    first.SetNotices(false);
    first.Unload();
  }
  ResetModules();
  Window second;
  Load(second);
  EXPECT_EQ(second.UnreadCount(Thread(second, "Builds")), 0);
  EXPECT_EQ(second.UnreadCount(Thread(second, "Important")), 1);
  EXPECT_FALSE(second.Notices());
  EXPECT_EQ(data::Query(kRead, "Read Builds"), "2");
  // Clearing the board takes its times and read counts with it.
  Enqueue("SET SOURCE = NODE7\r\nBuilds,b3");
  Drain(second);
  ASSERT_TRUE(env.Exists(kTimes));
  second.ClearDBClick();
  EXPECT_FALSE(env.Exists(kTimes));
  EXPECT_EQ(data::Query(kRead, "Read Builds"), "");
  EXPECT_FALSE(second.Notices());
  for (int i = 0; i < second.Threads.Count(); ++i) EXPECT_EQ(second.UnreadCount(i), 0) << i;
}

TEST(StoredThreadsTest, ThreadsAreNamedByTheirFirstMessage) {
  struct Case {
    const char* content;
    std::vector<std::string> threads;
  } cases[] = {
      {"INTERNAL FLAG = EXISTS!\r\nTDS = 1\r\nNotes1=a\r\nBuilds1=b\r\nBuilds2=c\r\n", {"Notes", "Builds"}},
      // Later messages of a thread whose names end in 1 are not threads of their own.
      {"Notes1=a\r\nNotes2=a\r\nNotes11=a\r\nNotes21=a\r\nNotes101=a\r\n", {"Notes"}},
      // Also when they come before the first message or between other threads' messages.
      {"Notes11=a\r\nNotes1=a\r\nBuilds1=b\r\nnotes21=a\r\nBuilds11=b\r\nNotes1001=a\r\n", {"Notes", "Builds"}},
      // A name ending in digits whose shorter form has no first message is a thread.
      {"Build 21=a\r\nBuild 22=b\r\n", {"Build 2"}},
      // Case-insensitive keys, blank values and lines without "=" name nothing.
      {"news1=a\r\nNEWS1=b\r\nEmpty1=\r\nno equals\r\n1=x\r\n", {"news"}},
      // Spaces around keys, lines ended by a lone CR, an "=" only on the next line, and
      // a last line without a line end.
      {" Tips1 = a\rNext1\r=x\r\nLast1=z", {"Tips", "Last"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ThreadsOfKeys(c.content), c.threads) << c.content;
}

TEST_F(BesideFormTest, TheConversationSplitsSenderMessageAndTime) {
  Load(window);
  Enqueue("SET SOURCE = NODE9\r\nNotes,third, with a comma");
  Drain(window);
  env.WriteFile(kBoard, env.ReadFile(kBoard) + "Notes4=no sender\r\n");
  const ConversationLine first = window.MessageLine(1);
  EXPECT_EQ(first.sender, "NODE7");
  EXPECT_EQ(first.text, "first");
  EXPECT_EQ(first.arrival, "");
  const ConversationLine third = window.MessageLine(3);
  EXPECT_EQ(third.number, 3);
  EXPECT_EQ(third.sender, "NODE9");
  EXPECT_EQ(third.text, "third, with a comma");
  EXPECT_EQ(third.arrival, kNow);
  EXPECT_EQ(window.MessageLine(4).sender, "");
  EXPECT_EQ(window.MessageLine(4).text, "no sender");
}

TEST_F(BesideFormTest, AMessageOfSeveralLinesShowsThemWhileTheBoardKeepsItsBytes) {
  Load(window);
  Enqueue("SET SOURCE = NODE9\r\nNotes,Steps:\r\n1. stop\n2. go\r\n\r\nDone");
  Drain(window);
  // Every other reader of the board finds the line it always found.
  EXPECT_EQ(Board("Notes3"), "[NODE9] Steps: 1. stop 2. go  Done");
  EXPECT_EQ(window.MessageLine(3).text, "Steps:\n1. stop\n2. go\n\nDone");
  // Another text stored at that key by another program shows as it is stored.
  for (const char* other : {"[NODE2] in one line", "[NODE2] a b c d e f g h i j k l mn"}) {
    env.WriteFile(kBoard, std::string("Notes1=[NODE7] first\r\nNotes2=[NODE2] second\r\nNotes3=") + other + "\r\n");
    EXPECT_EQ("[NODE2] " + window.MessageLine(3).text, other);
  }
  EXPECT_EQ(window.MessageLine(2).text, "second");
  // Clearing the board forgets them.
  window.ClearDBClick();
  EXPECT_FALSE(env.Exists(std::string(kBoard) + ".lines"));
}

TEST_F(BesideFormTest, TheConversationTellsTheDaysOwnPostsAndWhatIsNew) {
  env.WriteFile(kBoard, "Notes1=[NODE7] old\r\nNotes2=[NODE7] yesterday\r\nNotes3=[NODE1] mine\r\n"
                        "Notes4=[NODE2] today\r\nNotes5=[NODE2] later today\r\n");
  env.WriteFile(kTimes, "Notes2=2003-07-04 09:15:00\r\nNotes3=2003-07-05 08:00:00\r\n"
                        "Notes4=2003-07-05 14:20:10\r\nNotes5=2003-07-05 14:23:00\r\n");
  WriteLocations();
  env.WriteFile(kRead, "Read Notes=3\r\n");
  env.WriteFile(kInput, "");
  window.Load();
  struct Expected {
    const char* time;
    const char* day;
    bool own;
  } expected[] = {
      {"", "", false},
      {"2003-07-04 09:15", "Yesterday", false},
      {"08:00", "Today", true},
      {"14:20", "", false},
      {"14:23", "", false},
  };
  for (int number = 1; number <= 5; ++number) {
    const ConversationLine line = window.MessageLine(number);
    EXPECT_EQ(line.time, expected[number - 1].time) << number;
    EXPECT_EQ(line.day, expected[number - 1].day) << number;
    EXPECT_EQ(line.own, expected[number - 1].own) << number;
  }
  // Opened with two messages unread: the fourth is the first new one, until the thread is
  // opened again with nothing new.
  EXPECT_EQ(window.FirstNewMessage(), 4);
  window.ThreadsClick();
  EXPECT_EQ(window.FirstNewMessage(), 0);
}

TEST_F(BesideFormTest, AReplyIsAddressedToTheSenderOfTheShownMessage) {
  env.WriteFile(kBoard, "Notes1=[NODE7] first\r\nNotes2=[NODE1] mine\r\nNotes3=no sender\r\n"
                        "Notes4=[NODE5] not a user\r\n");
  LoadInto(window);
  struct Case {
    int message;  // shown before the reply; 0: post mode already
    std::vector<int> selected;
  } cases[] = {
      {1, {1}},        // NODE7 alone
      {2, {0, 2}},     // this node's own: the selection stays
      {3, {0, 2}},     // no sender
      {4, {0, 2}},     // a sender who is no user
      {0, {0, 2}},     // nothing shown
  };
  for (const Case& c : cases) {
    if (c.message > 0) {
      window.MSGList.Select(c.message - 1);
      window.MSGListClick();
    }
    for (int i = 0; i < window.IDList.Count(); ++i) window.IDList.SetSelected(i, i != 1);
    window.WriteReply();
    EXPECT_EQ(window.IDList.SelectedIndexes(), c.selected) << c.message;
    EXPECT_FALSE(window.MSG.locked);
    EXPECT_EQ(window.MSG.text, "");
    EXPECT_TRUE(window.Add.enabled);
  }
}

TEST_F(BesideFormTest, SearchFindsMessagesOfEveryThreadAndShowsOne) {
  Load(window);
  const std::vector<SearchHit> hits = window.Search("  URGENT ", 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].thread, "Important");
  EXPECT_EQ(hits[0].number, 1);
  EXPECT_EQ(hits[0].message, "[NODE9] urgent");
  EXPECT_EQ(window.Search("node", 10).size(), 3u);
  EXPECT_EQ(window.Search("node", 2).size(), 2u);
  EXPECT_TRUE(window.Search("", 10).empty());
  window.ShowMessage(Thread(window, "Notes"), 1);
  EXPECT_EQ(window.Threads.Text(), "Notes");
  EXPECT_EQ(window.MSGList.Text(), "1");
  EXPECT_EQ(window.MSG.text, "[NODE7] first");
}

TEST_F(BesideFormTest, ADraftIsAtRiskOnlyWhenTypedAndEscapeReturnsToTheMessage) {
  Load(window);
  EXPECT_FALSE(window.DraftAtRisk());
  window.MSGDblClick();
  EXPECT_FALSE(window.DraftAtRisk());
  window.MSG.text = "half a thought";
  EXPECT_TRUE(window.DraftAtRisk());
  window.LeavePostMode();
  EXPECT_TRUE(window.MSG.locked);
  EXPECT_EQ(window.MSG.text, "[NODE2] second");
  EXPECT_FALSE(window.Add.enabled);
  EXPECT_FALSE(window.DraftAtRisk());
}

TEST_F(BesideFormTest, PresenceIsKeptInTheNodeFileAndReadFromThePeers) {
  WriteLocations({"NODE1", "NODE2", "NODE7", "NODE9"});
  env.WriteFile(std::string(kNodes) + "\\NODE2", "Brevant running=Yes\r\nBrevant last seen=2003-07-05 14:22:50\r\n");
  env.WriteFile(std::string(kNodes) + "\\NODE7", "Brevant running=Yes\r\nBrevant last seen=2003-07-05 14:00:00\r\n");
  env.WriteFile(std::string(kNodes) + "\\NODE9", "Brevant interface=S:\\x\r\n");
  env.WriteFile(kInput, "");
  window.Load();
  const std::string own = std::string(kNodes) + "\\NODE1";
  EXPECT_EQ(data::Query(own, "Brevant running"), "Yes");
  EXPECT_EQ(data::Query(own, "Brevant last seen"), kNow);
  EXPECT_EQ(window.UserPresence(0), Presence::kSelf);
  EXPECT_EQ(window.UserPresence(1), Presence::kRunning);
  EXPECT_EQ(window.UserPresence(2), Presence::kStopped);  // its stamp is stale
  EXPECT_EQ(window.UserPresence(3), Presence::kUnknown);
  EXPECT_EQ(window.IdentityText(), "Local ID: NODE1");
  // The lock file that the presence write leaves beside the node file is no user.
  ASSERT_TRUE(env.Stat(std::string(kNodes) + "\\.NODE1.lock").exists);
  window.UsersChanged();
  EXPECT_EQ(window.IDList.Items(), (std::vector<std::string>{"NODE1", "NODE2", "NODE7", "NODE9"}));

  // Renewed once a minute.
  env.Advance(30);
  window.Tick();
  EXPECT_EQ(data::Query(own, "Brevant last seen"), kNow);
  env.Advance(31);
  window.Tick();
  EXPECT_EQ(data::Query(own, "Brevant last seen"), "2003-07-05 14:24:46");
  window.Unload();
  EXPECT_EQ(data::Query(own, "Brevant running"), "No");
}

TEST_F(BesideFormTest, PresenceChangesOnlyOnANewSignOfLife) {
  WriteLocations({"NODE2"});
  env.WriteFile(kInput, "");
  const std::string peer = std::string(kNodes) + "\\NODE2";
  const auto write_peer = [&](const char* running, int64_t stamp_age) {
    LocalDateTime stamp = CurrentEnv().Now();
    const int64_t seconds = SecondsOf(stamp) - stamp_age;
    stamp.hour = static_cast<int>(seconds / 3600 % 24);
    stamp.minute = static_cast<int>(seconds / 60 % 60);
    stamp.second = static_cast<int>(seconds % 60);
    env.WriteFile(peer, std::string("Brevant running=") + running + "\r\nBrevant last seen=" + StampText(stamp) + "\r\n");
  };
  write_peer("Yes", 0);
  window.Load();
  ASSERT_EQ(window.UserPresence(0), Presence::kRunning);
  struct Step {
    int advance;          // seconds of ticks
    const char* running;  // the peer writes its file at their start; nullptr: it stays silent
    int64_t stamp_age;    // how old the stamp it writes is
    Presence expected;
    const char* what;
  } steps[] = {
      {5, "No", 0, Presence::kStopped, "a clean exit shows at once"},
      {5, "Yes", 10, Presence::kStopped, "an older copy of the file is no sign of life"},
      {5, "Yes", 10, Presence::kStopped, "nor a copy from the same second as the exit"},
      {5, "Yes", 0, Presence::kRunning, "a restart shows within seconds"},
      {120, nullptr, 0, Presence::kRunning, "two minutes of silence"},
      {66, nullptr, 0, Presence::kStopped, "three minutes of silence"},
      {30, "Yes", 200, Presence::kStopped, "a stamp older than the last one seen"},
      {5, "Yes", 0, Presence::kRunning, "a renewal"},
  };
  for (const Step& step : steps) {
    if (step.running != nullptr) write_peer(step.running, step.stamp_age);
    for (int second = 0; second < step.advance; ++second) {
      env.Advance(1);
      window.Tick();
    }
    EXPECT_EQ(window.UserPresence(0), step.expected) << step.what;
  }
}

// A change in the users folder shows at once, with no tick and no time passing: a node
// file made or removed changes the users (those still listed keep their selection), and
// a clean exit written into a peer's file shows as "not running".
TEST_F(BesideFormTest, AChangeInTheUsersFolderShowsAtOnce) {
  LoadBoard({"NODE2", "NODE7"});
  const std::string peer = std::string(kNodes) + "\\NODE2";
  env.WriteFile(peer, "Brevant running=Yes\r\nBrevant last seen=" + std::string(kNow) + "\r\n");
  window.UsersChanged();
  ASSERT_EQ(window.UserPresence(0), Presence::kRunning);
  window.IDList.SetSelected(1, true);

  env.WriteFile(std::string(kNodes) + "\\NODE5", "");
  env.DeleteFile(std::string(kNodes) + "\\NODE2");
  env.WriteFile(std::string(kNodes) + "\\NODE2", "Brevant running=No\r\nBrevant last seen=" + std::string(kNow) + "\r\n");
  window.UsersChanged();
  EXPECT_EQ(window.IDList.Items(), (std::vector<std::string>{"NODE2", "NODE5", "NODE7"}));
  EXPECT_EQ(window.IDList.SelectedIndexes(), std::vector<int>{2});
  EXPECT_EQ(window.UserPresence(0), Presence::kStopped);
  EXPECT_EQ(window.UserPresence(1), Presence::kUnknown);

  env.DeleteFile(std::string(kNodes) + "\\NODE5");
  window.UsersChanged();
  EXPECT_EQ(window.IDList.Items(), (std::vector<std::string>{"NODE2", "NODE7"}));
  EXPECT_EQ(window.IDList.SelectedIndexes(), std::vector<int>{1});
}

TEST_F(BesideFormTest, ABacklogIsNotedWithItsTimeAsItIsStored) {
  Load(window);
  for (int i = 0; i < 250; ++i) {
    Enqueue("SET SOURCE = NODE7\r\nNotes,n" + std::to_string(i));
    Enqueue("SET SOURCE = NODE9\r\nImportant,i" + std::to_string(i));
  }
  window.Tick();
  ASSERT_EQ(env.ReadFile(kInput), "");
  // The badges and the shown thread are up to date with the queue in the same tick.
  EXPECT_EQ(window.UnreadCount(Thread(window, "Important")), 251);
  EXPECT_EQ(window.MSGList.Count(), 252);
  EXPECT_EQ(window.Arrivals(), 500);
  EXPECT_EQ(window.QueueText().find("still"), std::string::npos) << window.QueueText();
  env.Advance(1);
  window.Tick();
  for (const char* key : {"Notes3", "Notes252", "Important2", "Important251"}) {
    EXPECT_EQ(data::Query(kTimes, key), kNow) << key;
  }
}

#ifndef _WIN32
// What was read and when messages came is no more readable than the board itself.
TEST_F(BesideFormTest, TheBoardsOwnDatabanksTakeItsPermissions) {
  using std::filesystem::perms;
  env.WriteFile(kBoard, "Notes1=[NODE7] first\r\n");
  std::filesystem::permissions(env.Host(kBoard), perms::owner_read | perms::owner_write);
  Load(window);
  window.SetNotices(false);
  Enqueue("SET SOURCE = NODE7\r\nNotes,second");
  Drain(window);
  for (const std::string& side : {kTimes, kRead}) {
    ASSERT_TRUE(env.Exists(side)) << side;
    EXPECT_EQ(std::filesystem::status(env.Host(side)).permissions() & perms::all,
              perms::owner_read | perms::owner_write)
        << side;
  }
}
#endif

// An arrival never reads a times file past its bound: the file is started afresh.
TEST_F(BesideFormTest, AnOversizedTimesFileIsStartedAfresh) {
  Load(window);
  env.WriteFile(kTimes, "Notes1=" + std::string(kSideDatabankLimit, 'x') + "\r\n");
  Enqueue("SET SOURCE = NODE7\r\nNotes,third");
  Drain(window);
  EXPECT_EQ(env.ReadFile(kTimes), std::string("Notes3=") + kNow + "\r\n");
  EXPECT_EQ(LogTextsOf(kLog).back(),
            "Started " + kTimes + " afresh: it had grown past " + std::to_string(kSideDatabankLimit) + " bytes");
}

TEST_F(BesideFormTest, MessagesStoredByAnotherProgramShowOnceTheyHaveTheirTime) {
  Load(window);
  std::string added;
  for (int i = 3; i <= 252; ++i) added += "Notes" + std::to_string(i) + "=[NODE7] m\r\n";
  env.WriteFile(kBoard, env.ReadFile(kBoard) + added);
  window.Tick();
  // More than one tick notes: the rest shows at the next one, and the queue line says so.
  EXPECT_NE(window.QueueText().find("empty, 50 stored messages still being counted"), std::string::npos)
      << window.QueueText();
  // The view runs that tick at once.
  EXPECT_TRUE(window.Behind());
  for (int pass = 0; pass < 2; ++pass) {
    const int rows = window.MSGList.Count();
    EXPECT_EQ(rows, 202) << pass;
    for (int number = 3; number <= rows; ++number) EXPECT_NE(window.MessageLine(number).arrival, "") << number;
    // Opened again in the middle of the backlog.
    window.Threads.Select(Thread(window, "Important"));
    window.ThreadsClick();
    window.Threads.Select(Thread(window, "Notes"));
    window.ThreadsClick();
  }
  window.Tick();
  EXPECT_EQ(window.MSGList.Count(), 252);
  EXPECT_EQ(window.QueueText().find("still"), std::string::npos);
  EXPECT_FALSE(window.Behind());
}

TEST_F(BesideFormTest, APostOpensItsThreadAndOwnPostsAreNeverUnread) {
  Load(window);
  env.WriteFile(kOutput, "");
  window.MSGDblClick();
  window.Thread.text = "Deploy";
  window.MSG.text = "rollout at five";
  window.AddClick();
  EXPECT_EQ(window.Threads.Text(), "Deploy");
  EXPECT_EQ(window.Thread.text, "Deploy");
  EXPECT_EQ(window.MSGList.Count(), 0);
  EXPECT_FALSE(window.MSG.locked);
  // The post comes back through the relay with this node as its source.
  Enqueue("SET SOURCE = NODE1\r\nDeploy,rollout at five");
  Enqueue("SET SOURCE = NODE1\r\nImportant,mine");
  Drain(window);
  EXPECT_EQ(window.MSGList.Count(), 1);
  EXPECT_EQ(window.UnreadCount(Thread(window, "Deploy")), 0);
  EXPECT_EQ(window.UnreadCount(Thread(window, "Important")), 1);  // only the peer's one
  // A post to the thread shown stays where it is; one to a listed thread opens it.
  window.MSGDblClick();
  window.Thread.text = " important ";
  window.MSG.text = "ok";
  window.AddClick();
  EXPECT_EQ(window.Threads.Text(), "Important");
  EXPECT_EQ(window.Threads.Count(), 4);
}

TEST_F(BesideFormTest, ANodeWithoutItsOwnFileIsNotAddedToTheCluster) {
  Load(window);
  EXPECT_FALSE(env.Exists(std::string(kNodes) + "\\NODE1"));
  EXPECT_EQ(window.UserPresence(0), Presence::kUnknown);
}

TEST_F(BesideFormTest, TheQueueLineSaysWhatWaitsAndWhatIsMissing) {
  Load(window);
  EXPECT_EQ(window.QueueText(), std::string("Incoming queue: empty  |  Outgoing queue: ") + kOutput);
  Enqueue("SET SOURCE = NODE7\r\nNotes,x");
  EXPECT_NE(window.QueueText().find(" bytes waiting"), std::string::npos);
  window.POInputFile = "";
  EXPECT_NE(window.QueueText().find("Outgoing queue: not set"), std::string::npos);
}

TEST_F(BesideFormTest, ARepliesWithNowhereToGoLeavesALogLine) {
  Load(window);
  window.POInputFile = "";
  Enqueue("SET SOURCE = NODE7\r\n!");
  Drain(window);
  EXPECT_NE(env.ReadFile(kLog).find("Not sent, no outgoing queue is set (\"VEKC PO Input\"): SENDTO [NODE7] User:!!"),
            std::string::npos)
      << env.ReadFile(kLog);
}

TEST(StampTextTest, StampsReadBackAsSeconds) {
  LocalDateTime when;
  when.year = 2026;
  when.month = 12;
  when.day = 31;
  when.hour = 23;
  when.minute = 59;
  when.second = 58;
  EXPECT_EQ(StampText(when), "2026-12-31 23:59:58");
  EXPECT_EQ(SecondsOfStamp("2026-12-31 23:59:58"), SecondsOf(when));
  EXPECT_EQ(*SecondsOfStamp("2027-01-01 00:00:00") - SecondsOf(when), 2);
  EXPECT_EQ(*SecondsOfStamp("1970-01-01 00:01:00"), 60);
  for (const char* bad : {"", "yesterday", "2026-13-01 00:00:00", "2026-12-31 23:59:58x"}) {
    EXPECT_FALSE(SecondsOfStamp(bad).has_value()) << bad;
    EXPECT_EQ(ShortStampText(bad, when), "") << bad;
    EXPECT_EQ(DayText(bad, when), "") << bad;
  }
  // Read on the last day of the year, just before midnight.
  struct Case {
    const char* stamp;
    const char* short_text;
    const char* day;
  } cases[] = {
      {"2026-12-31 00:00:00", "00:00", "Today"},
      {"2026-12-31 23:59:59", "23:59", "Today"},
      {"2026-12-30 23:59:59", "2026-12-30 23:59", "Yesterday"},
      {"2025-12-31 12:00:00", "2025-12-31 12:00", "2025-12-31"},
      {"2027-01-01 00:00:01", "2027-01-01 00:00", "2027-01-01"},  // a clock ahead
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortStampText(c.stamp, when), c.short_text) << c.stamp;
    EXPECT_EQ(DayText(c.stamp, when), c.day) << c.stamp;
  }
}

}  // namespace
}  // namespace vek::window
