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
    // Post mode stays for the next post, and the board is not written.
    EXPECT_EQ(fresh.MSG.text, "Line one, with a comma\r\nline two");
    EXPECT_FALSE(fresh.MSG.locked);
    EXPECT_TRUE(fresh.Add.enabled);
    EXPECT_FALSE(env.Exists(kBoard));
    EXPECT_EQ(fresh.Threads.Count(), 3);
  }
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
    const char* shown_after_clear;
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
    fresh.ClearDBClick();
    // The view keeps what it showed until the next selection.
    EXPECT_EQ(fresh.MSGList.Items(), (std::vector<std::string>{"1", "2"})) << c.unreal;
    EXPECT_EQ(fresh.MSG.text, "[NODE2] second") << c.unreal;
    EXPECT_EQ(Board("INTERNAL FLAG"), "EXISTS!") << c.unreal;
    if (!c.unreal) {
      EXPECT_EQ(env.ReadFile(kBoard), "INTERNAL FLAG = EXISTS!\r\nTDS = 14:23:45 07-05-2003\r\n");
    }
    fresh.MSGListClick();
    EXPECT_EQ(fresh.MSG.text, c.shown_after_clear) << c.unreal;
    Enqueue("SET SOURCE = NODE9\r\nNotes,after the clear");
    fresh.ParseTimer();
    EXPECT_EQ(Board(c.next_key), "[NODE9] after the clear") << c.unreal;
  }
}

}  // namespace
}  // namespace vek::window
