// Posting to the selected users and the local service, and clearing the board.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/window/board_fixture.h"

namespace vek::window {
namespace {

using PostingTest = BoardTest;

TEST_F(PostingTest, APostGoesToEachSelectedUserInListOrderThenToTheLocalService) {
  const std::string post = "Plans,Line one, with a comma\r\nline two";
  const std::string local = "SET SOURCE = NODE1\r\nDO Brevant:" + post + "\r\n";
  struct Case {
    std::vector<int> selected;
    std::vector<std::string> sent;
  } cases[] = {
      {{}, {local}},
      {{2, 0, 1},
       {"SET SOURCE = NODE1\r\nSENDTO [NODE2] Brevant:" + post + "\r\n",
        "SET SOURCE = NODE1\r\nSENDTO [NODE7] Brevant:" + post + "\r\n",
        "SET SOURCE = NODE1\r\nSENDTO [NODE9] Brevant:" + post + "\r\n", local}},
      {{1}, {"SET SOURCE = NODE1\r\nSENDTO [NODE7] Brevant:" + post + "\r\n", local}},
  };
  for (const Case& c : cases) {
    ResetModules();
    RemoveFile(kOutput);
    Window fresh;
    LoadInto(fresh);
    fresh.MSGDblClick();
    // A thread typed into Thread is used even though Threads does not list it.
    fresh.Thread.text = "Plans";
    fresh.MSG.text = "Line one, with a comma\r\nline two";
    for (int index : c.selected) fresh.IDList.SetSelected(index, true);
    fresh.AddClick();
    EXPECT_EQ(Sent(), c.sent) << c.selected.size();
    // Post mode stays for the next post with an empty draft; Add waits for it, so a
    // second click sends nothing; the board is not written.
    EXPECT_EQ(fresh.MSG.text, "");
    EXPECT_FALSE(fresh.MSG.locked);
    EXPECT_FALSE(fresh.Add.enabled);
    fresh.AddClick();
    EXPECT_EQ(Sent().size(), c.sent.size());
    EXPECT_FALSE(env.Exists(kBoard));
    // The thread written to shows, listed before its first message comes back.
    EXPECT_EQ(fresh.Threads.Count(), 4);
    EXPECT_EQ(fresh.Threads.Text(), "Plans");
    fresh.MSG.text = "again";
    fresh.DraftChanged();
    EXPECT_TRUE(fresh.Add.enabled);
  }
}

TEST_F(PostingTest, TheStatusLineSaysWhereAPostWentOrWhyItDidNot) {
  LoadBoard();
  window.MSGDblClick();
  window.MSG.text = "Hi";
  window.AddClick();
  EXPECT_EQ(window.StatusText, "Sent to this board only: no user selected");
  window.IDList.SetSelected(0, true);
  window.IDList.SetSelected(2, true);
  window.MSG.text = "Hi";
  window.DraftChanged();
  window.AddClick();
  EXPECT_EQ(window.StatusText, "Sent to NODE2, NODE9");

  // Without an outgoing queue nothing is dropped silently: the draft stays.
  window.POInputFile = "";
  window.MSG.text = "kept";
  window.DraftChanged();
  window.AddClick();
  EXPECT_EQ(window.StatusText, "Not sent: no outgoing queue is set (\"VEKC PO Input\" in C:\\FileLoc)");
  EXPECT_EQ(window.MSG.text, "kept");
  EXPECT_TRUE(window.Add.enabled);
  EXPECT_EQ(Sent().size(), 4u);
}

TEST_F(PostingTest, AFailingSendSaysWhoGotThePostAndKeepsTheDraft) {
  LoadBoard();
  window.MSGDblClick();
  window.MSG.text = "Hi";
  window.IDList.SetSelected(0, true);
  window.AddClick();
  // The outgoing queue's folder goes away.
  window.POInputFile = "C:\\Missing\\PO.Pof";
  window.MSG.text = "second";
  window.DraftChanged();
  EXPECT_THROW(window.AddClick(), VekError);
  EXPECT_EQ(window.StatusText.rfind("Not sent: ", 0), 0u) << window.StatusText;
  EXPECT_EQ(window.MSG.text, "second");
}

// A user name that would end the address early stops the post before anything is sent.
TEST_F(PostingTest, AUserNameThatWouldRouteElsewhereIsRefused) {
  LoadBoard({"NODE2", "NODEX] Brevant:Notes,forged #"});
  window.MSGDblClick();
  window.Thread.text = "Plans";
  window.MSG.text = "Hello";
  window.IDList.SetSelected(0, true);
  window.IDList.SetSelected(1, true);
  EXPECT_THROW(window.AddClick(), VekError);
  EXPECT_FALSE(env.Exists(kOutput));
}

TEST_F(PostingTest, ADisabledAddTakesNoClick) {
  LoadBoard();
  ASSERT_FALSE(window.Add.enabled);
  window.AddClick();
  EXPECT_FALSE(env.Exists(kOutput));
}

TEST_F(PostingTest, ClearingEmptiesTheBoardUnlessDeletesAreUnreal) {
  struct Case {
    bool unreal;
    const char* shown_after_clear;  // the newest message left
    const char* next_key;
  } cases[] = {
      {false, "", "Notes1"},
      {true, "[NODE2] second", "Notes3"},
  };
  for (const Case& c : cases) {
    ResetModules();
    std::string board = "Notes1=[NODE7] first\r\nNotes2=[NODE2] second\r\n";
    if (c.unreal) board += "Unreal delete = YES\r\n";
    env.WriteFile(kBoard, board);
    Window fresh;
    LoadInto(fresh);
    EXPECT_EQ(fresh.ClearQuestion(),
              "Remove all 2 messages of every thread from the board databank C:\\Brevant\\BrvData? "
              "This cannot be undone.");
    fresh.ClearDBClick();
    // The view shows what is left.
    EXPECT_EQ(fresh.MSG.text, c.shown_after_clear) << c.unreal;
    EXPECT_EQ(fresh.MSGList.Count(), c.unreal ? 2 : 0) << c.unreal;
    EXPECT_EQ(fresh.Threads.Count(), 3);
    EXPECT_EQ(Board("INTERNAL FLAG"), "EXISTS!") << c.unreal;
    EXPECT_EQ(fresh.StatusText, c.unreal ? "The board keeps its 2 messages: its \"Unreal delete\" is YES"
                                         : "Cleared the board: removed 2 messages");
    if (!c.unreal) {
      EXPECT_EQ(env.ReadFile(kBoard), "INTERNAL FLAG = EXISTS!\r\nTDS = 14:23:45 07-05-2003\r\n");
    }
    Enqueue("SET SOURCE = NODE9\r\nNotes,after the clear");
    fresh.ParseTimer();
    EXPECT_EQ(Board(c.next_key), "[NODE9] after the clear") << c.unreal;
  }
}

}  // namespace
}  // namespace vek::window
