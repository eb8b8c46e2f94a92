// The thread and message view, and the layout that follows the window's size.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/window/board_fixture.h"

namespace vek::window {
namespace {

class ThreadViewTest : public BoardTest {
 protected:
  ThreadViewTest() {
    WriteLocations();
    env.WriteFile(kBoard,
                  "Notes1=[NODE7] first\r\nNotes2=[NODE2] second\r\nImportant1=[NODE9] urgent\r\n"
                  "Status=stored under the bare name\r\n");
    env.WriteFile(kInput, "");
    window.Load();
  }

  void SelectThread(int index) {
    window.Threads.Select(index);
    window.ThreadsClick();
  }
};

TEST_F(ThreadViewTest, SelectingAThreadListsItsNumbersAndShowsTheNewest) {
  SelectThread(1);
  EXPECT_EQ(window.Thread.text, "Important");
  EXPECT_EQ(window.MSGList.Items(), std::vector<std::string>{"1"});
  EXPECT_EQ(window.MSGList.Text(), "1");
  EXPECT_EQ(window.MSG.text, "[NODE9] urgent");
  EXPECT_TRUE(window.MSG.locked);
  EXPECT_FALSE(window.Add.enabled);
}

TEST_F(ThreadViewTest, AThreadWithoutMessagesShowsWhatTheBareNameHolds) {
  window.MSGDblClick();
  SelectThread(2);
  EXPECT_EQ(window.Thread.text, "Status");
  EXPECT_EQ(window.MSGList.Count(), 0);
  EXPECT_EQ(window.MSGList.ListIndex(), -1);
  EXPECT_EQ(window.MSG.text, "stored under the bare name");
  EXPECT_TRUE(window.MSG.locked);
  EXPECT_FALSE(window.Add.enabled);
}

TEST_F(ThreadViewTest, ChoosingANumberShowsThatMessage) {
  window.MSGList.Select(0);
  window.MSGListClick();
  EXPECT_EQ(window.MSG.text, "[NODE7] first");
  window.MSGList.Select(1);
  window.MSGListClick();
  EXPECT_EQ(window.MSG.text, "[NODE2] second");
}

TEST_F(ThreadViewTest, PostModeEmptiesAndUnlocksTheMessageAndEnablesAdd) {
  window.MSGDblClick();
  EXPECT_EQ(window.MSG.text, "");
  EXPECT_FALSE(window.MSG.locked);
  EXPECT_TRUE(window.Add.enabled);
  // Any message display returns to display mode.
  window.MSGListClick();
  EXPECT_TRUE(window.MSG.locked);
  EXPECT_FALSE(window.Add.enabled);
}

TEST_F(ThreadViewTest, DoubleClickOnTheUsersSelectsThemAll) {
  window.IDList.SetSelected(1, true);
  window.IDListDblClick();
  for (int i = 0; i < window.IDList.Count(); ++i) EXPECT_TRUE(window.IDList.IsSelected(i)) << i;
  EXPECT_EQ(window.IDList.Count(), 3);
}

// Reading the board fails while `failing` is set.
class UnreadableBoardEnv : public testing::TestEnv {
 public:
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override {
    if (failing && HostPath(path) == HostPath(kBoard)) throw VekError(ErrorKind::kFileInUse, path);
    return TestEnv::OpenForReading(path);
  }
  bool failing = false;
};

TEST(ThreadViewFailureTest, SelectionSkipsFailingStepsWhileADisplayClickFails) {
  ResetModules();
  UnreadableBoardEnv env;
  ScopedEnv scoped(env);
  env.WriteFile("C:\\FileLoc", std::string("Brevant interface = ") + kInput + "\r\nBrevant data = " +
                                   kBoard + "\r\n");
  env.WriteFile(kBoard, "Notes1=[NODE7] first\r\nImportant1=[NODE9] urgent\r\n");
  Window window;
  window.Load();
  window.MSGDblClick();
  // A peer changes the board, and then it cannot be read.
  env.WriteFile(kBoard, "Notes1=[NODE7] first\r\nImportant1=[NODE9] urgent\r\nImportant2=[NODE2] later\r\n");
  env.failing = true;
  window.Threads.Select(1);
  EXPECT_NO_THROW(window.ThreadsClick());
  EXPECT_EQ(window.Thread.text, "Important");
  EXPECT_EQ(window.MSGList.Count(), 0);  // the count failed: no numbers
  EXPECT_FALSE(window.MSG.locked);       // the display failed before locking
  EXPECT_THROW(window.MSGListClick(), VekError);
  ResetModules();
}

TEST_F(BoardTest, LayoutStretchesTheControlsAndSkipsSizesThatWouldBeNegative) {
  struct Case {
    int32_t width, height;
    int32_t threads_width, id_left, thread_width, msg_width, exit_left, clear_left, msg_height,
        button_top;
  } cases[] = {
      {8400, 5460, 6708, 6608, 8300, 7808, 7278, 5796, 1928, 4738},
      {12000, 9000, 10308, 10208, 11900, 11408, 10878, 9396, 5468, 8278},
      // Too small: the widths of Threads and the height of MSG keep their last values.
      {1000, 1000, 10308, 10208, 900, 408, -122, -1604, 5468, 8278},
  };
  for (const Case& c : cases) {
    window.Resize(c.width, c.height);
    EXPECT_EQ(window.Threads.Width(), c.threads_width) << c.width;
    EXPECT_EQ(window.IDList.Left(), c.id_left) << c.width;
    EXPECT_EQ(window.Label2.Left(), c.id_left) << c.width;
    EXPECT_EQ(window.Thread.Width(), c.thread_width) << c.width;
    EXPECT_EQ(window.MSG.Width(), c.msg_width) << c.width;
    EXPECT_EQ(window.ExitNow.Left(), c.exit_left) << c.width;
    EXPECT_EQ(window.ClearDB.Left(), c.clear_left) << c.width;
    EXPECT_EQ(window.MSG.Height(), c.msg_height) << c.width;
    EXPECT_EQ(window.MSGList.Height(), c.msg_height) << c.width;
    for (const Button* button : {&window.Add, &window.ClearDB, &window.ExitNow}) {
      EXPECT_EQ(button->Top(), c.button_top) << c.width << " " << button->caption;
    }
    // What the layout does not move keeps its design place.
    EXPECT_EQ(window.MSG.Left(), 480);
    EXPECT_EQ(window.MSG.Top(), 2760);
    EXPECT_EQ(window.Add.Left(), 0);
    EXPECT_EQ(window.Add.Width(), 2052);
    EXPECT_EQ(window.IDList.Width(), 1692);
  }
}

}  // namespace
}  // namespace vek::window
