// The Qt view driven through its real widgets on the offscreen platform.
#include "window/qt/board_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "data/query.h"
#include "file/entry_queue.h"
#include "tests/window/board_fixture.h"

namespace vek::window::qt {
namespace {

// Types text as key presses; unlike QTest::keyClicks it takes any character.
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, c == '\n' ? Qt::Key_Return : 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, c == '\n' ? Qt::Key_Return : 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }
}

// The board of BoardTest's locations, shown through its Qt view.
class BoardViewTest : public BoardTest {
 protected:
  BoardViewTest() {
    WriteLocations();
    env.WriteFile(kInput, "");
    env.WriteFile(kOutput, "");
    env.WriteFile(kBoard, "Notes1=[NODE7] first\r\nImportant1=[NODE9] caf\xE9 at 10\r\n");
    view.Load();
    view.show();
    QApplication::processEvents();
  }

  template <typename Widget>
  Widget* Find(const char* name) {
    Widget* widget = view.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  void ClickItem(ListBoxWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(row).center());
  }

  BoardView view{window};
};

TEST_F(BoardViewTest, ShowsTheLoadedWindow) {
  EXPECT_TRUE(view.windowTitle().startsWith("Brevant v"));
  EXPECT_FALSE(view.windowIcon().isNull());
  auto* threads = Find<ListBoxWidget>("Threads");
  EXPECT_EQ(threads->count(), 3);
  EXPECT_EQ(threads->currentRow(), 0);
  EXPECT_EQ(Find<ListBoxWidget>("IDList")->count(), 3);
  EXPECT_EQ(Find<ListBoxWidget>("IDList")->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(Find<QLineEdit>("Thread")->text(), "Notes");
  auto* msg = Find<QPlainTextEdit>("MSG");
  EXPECT_EQ(msg->toPlainText(), "[NODE7] first");
  EXPECT_TRUE(msg->isReadOnly());
  EXPECT_EQ(msg->toolTip(), "Dubbleclick here to write a reply");
  EXPECT_FALSE(Find<QPushButton>("Add")->isEnabled());
  EXPECT_EQ(Find<QLabel>("Label3")->text(), "Current thread:");
  auto* parse = Find<QTimer>("Parse");
  EXPECT_TRUE(parse->isActive());
  EXPECT_EQ(parse->interval(), 1000);
  // Twips become pixels at the screen's resolution: Add is 2052 twips wide.
  const double dpi = view.screen()->logicalDotsPerInch();
  EXPECT_NEAR(Find<QPushButton>("Add")->width(), 2052 * dpi / 1440, 1);
  EXPECT_EQ(view.ErrorLine(), "");
}

TEST_F(BoardViewTest, ClicksThroughThreadsMessagesAPostAndAClear) {
  auto* threads = Find<ListBoxWidget>("Threads");
  auto* msg_list = Find<ListBoxWidget>("MSGList");
  auto* msg = Find<QPlainTextEdit>("MSG");
  auto* thread = Find<QLineEdit>("Thread");
  auto* add = Find<QPushButton>("Add");

  ClickItem(threads, 1);
  EXPECT_EQ(thread->text(), "Important");
  EXPECT_EQ(msg_list->count(), 1);
  EXPECT_EQ(msg->toPlainText(), QString::fromUtf8("[NODE9] caf\xC3\xA9 at 10"));

  ClickItem(threads, 0);
  ClickItem(msg_list, 0);
  EXPECT_EQ(msg->toPlainText(), "[NODE7] first");

  QTest::mouseDClick(msg->viewport(), Qt::LeftButton);
  EXPECT_EQ(msg->toPlainText(), "");
  EXPECT_FALSE(msg->isReadOnly());
  EXPECT_TRUE(add->isEnabled());

  thread->clear();
  Type(thread, "Plans");
  Type(msg, QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC 5\n\xE4\xB8\xAD"));
  auto* users = Find<ListBoxWidget>("IDList");
  QTest::mouseDClick(users->viewport(), Qt::LeftButton, {}, users->RowRect(0).center());
  EXPECT_EQ(users->selectionModel()->selectedRows().size(), 3);

  QTest::mouseClick(add, Qt::LeftButton);
  const std::string body = "Brevant:Plans,Caf\xE9 \x80 5\r\n?\r\n";
  const std::string out = env.ReadFile(kOutput);
  size_t at = 0;
  for (const char* to : {"SENDTO [NODE2] ", "SENDTO [NODE7] ", "SENDTO [NODE9] ", "DO "}) {
    at = out.find(std::string("SET SOURCE = NODE1\r\n") + to + body, at);
    EXPECT_NE(at, std::string::npos) << to << "\n" << out;
  }
  EXPECT_TRUE(add->isEnabled());

  QTest::mouseClick(Find<QPushButton>("ClearDB"), Qt::LeftButton);
  EXPECT_EQ(env.ReadFile(kBoard), "INTERNAL FLAG = EXISTS!\r\nTDS = 14:23:45 07-05-2003\r\n");
  EXPECT_EQ(view.ErrorLine(), "");
}

TEST_F(BoardViewTest, TheIntakeFillsTheThreadsAndErrorsShowAtTheBottom) {
  std::string queue = kInput;
  file::WriteEntry(&queue, "SET SOURCE = NODE7\r\nNews,Hi");
  view.Handle("Parse", [this] { window.ParseTimer(); });
  auto* threads = Find<ListBoxWidget>("Threads");
  ASSERT_EQ(threads->count(), 4);
  EXPECT_EQ(threads->RowText(3), "News");

  window.InterfaceFile = "C:\\Missing\\Input.Pof";
  view.Handle("Parse", [this] { window.ParseTimer(); });
  EXPECT_TRUE(view.ErrorLine().startsWith("Parse: file not found"));
  EXPECT_TRUE(view.isVisible());
  EXPECT_NE(env.ReadFile("C:\\PROG\\Brevant.log").find("Parse: file not found"), std::string::npos);
}

TEST_F(BoardViewTest, ARefreshKeepsTheUsersSelectionAndCurrentItem) {
  auto* users = Find<ListBoxWidget>("IDList");
  ClickItem(users, 0);
  QTest::mouseClick(users->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    users->RowRect(2).center());
  ASSERT_EQ(users->currentRow(), 2);
  view.Handle("Parse", [this] { window.ParseTimer(); });
  EXPECT_EQ(users->currentRow(), 2);
  EXPECT_TRUE(window.IDList.IsSelected(0));
  EXPECT_FALSE(window.IDList.IsSelected(1));
  EXPECT_TRUE(window.IDList.IsSelected(2));
  EXPECT_EQ(users->selectionModel()->selectedRows().size(), 2);
}

TEST_F(BoardViewTest, ExitClosesTheWindowAndRecordsThatTheBoardStopped) {
  EXPECT_EQ(data::Query(kStatus, "Brevant running"), "Yes");
  QTest::mouseClick(Find<QPushButton>("ExitNow"), Qt::LeftButton);
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(data::Query(kStatus, "Brevant running"), "No");
  EXPECT_FALSE(Find<QTimer>("Parse")->isActive());
}

TEST_F(BoardViewTest, ResizingLaysTheControlsOut) {
  view.resize(900, 600);
  QApplication::processEvents();
  auto* msg = Find<QPlainTextEdit>("MSG");
  auto* exit_now = Find<QPushButton>("ExitNow");
  // The message box (left 480, width W - 492 - 100) ends 112 twips short of the frame's
  // width W, Exit ends 150 twips short of it, and the buttons stand 50 twips below MSG.
  const double dpi = view.screen()->logicalDotsPerInch();
  EXPECT_NEAR(msg->geometry().right() + 1, view.frameGeometry().width() - 112 * dpi / 1440, 2);
  EXPECT_NEAR(exit_now->y(), msg->geometry().bottom() + 1 + 50 * dpi / 1440, 2);
  EXPECT_NEAR(exit_now->geometry().right() + 1, view.frameGeometry().width() - 150 * dpi / 1440, 2);
}

}  // namespace
}  // namespace vek::window::qt
