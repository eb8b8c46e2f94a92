// The thread and message view, and the layout that follows the window's size.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/error.h"
#include "tests/support/fault_env.h"
#include "window/event_guard.h"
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

// A selection whose reads fail runs its later steps all the same, and its failure reaches
// the user through the handler's report; the board keeps running.
TEST(ThreadViewFailureTest, SelectionRunsItsLaterStepsAndReportsTheFailure) {
  ResetModules();
  testing::TestEnv env;
  testing::FaultEnv faults(env);
  bool failing = false;
  faults.before_step = [&](testing::Op op, const std::string& path) {
    if (failing && op == testing::Op::kOpenForReading && env.HostPath(path) == env.HostPath(kBoard)) {
      throw VekError(ErrorKind::kFileInUse, path);
    }
  };
  ScopedEnv scoped(faults);
  env.WriteFile("C:\\FileLoc", std::string("Brevant interface = ") + kInput + "\r\nBrevant data = " +
                                   kBoard + "\r\n");
  env.WriteFile(kBoard, "Notes1=[NODE7] first\r\nImportant1=[NODE9] urgent\r\n");
  Window window;
  window.Load();
  window.MSGDblClick();
  // A peer changes the board, and then it cannot be read.
  env.WriteFile(kBoard, "Notes1=[NODE7] first\r\nImportant1=[NODE9] urgent\r\nImportant2=[NODE2] later\r\n");
  failing = true;
  window.Threads.Select(1);
  EventGuard guard;
  EXPECT_FALSE(guard.Run("Threads", [&] { window.ThreadsClick(); }));
  EXPECT_EQ(guard.ErrorLine().rfind("Threads: file in use: ", 0), 0u) << guard.ErrorLine();
  EXPECT_EQ(window.Thread.text, "Important");
  EXPECT_EQ(window.MSGList.Count(), 0);  // the count failed: no numbers
  EXPECT_FALSE(window.MSG.locked);       // the display failed before locking
  EXPECT_THROW(window.MSGListClick(), VekError);
  ResetModules();
}

TEST_F(BoardTest, LayoutKeepsAMinimumSharesTheHeightAndLeavesNoBand) {
  struct Case {
    int32_t width, height;
  } cases[] = {{1000, 800}, {6000, 5400}, {11400, 8400}, {19200, 12000}};
  int32_t last_lists = 0, last_conversation = 0, last_message = 0;
  for (const Case& c : cases) {
    window.Resize(c.width, c.height);
    const int32_t width = std::max(c.width, Window::kMinimumWidth);
    const int32_t height = std::max(c.height, Window::kMinimumHeight);
    EXPECT_EQ(window.Client.width, width);
    EXPECT_EQ(window.Client.height, height);
    const Control* controls[] = {&window.Label1, &window.Threads, &window.Label2,  &window.IDList,
                                 &window.Label3, &window.Thread,  &window.Label5,  &window.Conversation,
                                 &window.Label4, &window.MSGList, &window.MSG,     &window.Add,
                                 &window.ClearDB, &window.ExitNow};
    for (const Control* control : controls) {
      EXPECT_GE(control->Left(), 0) << c.width;
      EXPECT_GE(control->Top(), 0) << c.width;
      EXPECT_LE(control->Left() + control->Width(), width) << c.width;
      EXPECT_LE(control->Top() + control->Height(), height) << c.width;
    }
    // Top to bottom without overlap, and the buttons close the window: no empty band.
    const Control* column[] = {&window.Threads, &window.Label3, &window.Thread, &window.Label5,
                               &window.Conversation, &window.Label4, &window.MSG, &window.Add};
    for (size_t i = 0; i + 1 < std::size(column); ++i) {
      EXPECT_LT(column[i]->Top() + column[i]->Height(), column[i + 1]->Top()) << c.width << " " << i;
    }
    EXPECT_EQ(window.Add.Top() + window.Add.Height(), height - 90) << c.width;
    EXPECT_EQ(window.ClearDB.Top(), window.Add.Top());
    EXPECT_EQ(window.ExitNow.Top(), window.Add.Top());
    EXPECT_EQ(window.ExitNow.Left() + window.ExitNow.Width(), width - 90);
    EXPECT_LT(window.Add.Left() + window.Add.Width(), window.ClearDB.Left());
    // Side by side: the lists, and the numbers with the message box.
    EXPECT_EQ(window.IDList.Top(), window.Threads.Top());
    EXPECT_EQ(window.IDList.Height(), window.Threads.Height());
    EXPECT_LT(window.Threads.Left() + window.Threads.Width(), window.IDList.Left());
    EXPECT_EQ(window.Label2.Left(), window.IDList.Left());
    EXPECT_EQ(window.MSGList.Top(), window.MSG.Top());
    EXPECT_EQ(window.MSGList.Height(), window.MSG.Height());
    EXPECT_LT(window.MSGList.Left() + window.MSGList.Width(), window.MSG.Left());
    // Extra height goes to the lists, the conversation and the message box alike.
    EXPECT_GE(window.Threads.Height(), last_lists);
    EXPECT_GE(window.Conversation.Height(), last_conversation);
    EXPECT_GE(window.MSG.Height(), last_message);
    last_lists = window.Threads.Height();
    last_conversation = window.Conversation.Height();
    last_message = window.MSG.Height();
  }
  EXPECT_GT(last_lists, 2000);
  EXPECT_GT(last_message, 2000);
}

}  // namespace
}  // namespace vek::window
