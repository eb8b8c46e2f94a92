// The Qt view driven through its real widgets on the offscreen platform.
#include "window/qt/board_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QAccessible>
#include <QAction>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "data/query.h"
#include "file/entry_queue.h"
#include "tests/window/board_fixture.h"
#include "window/qt/item_roles.h"
#include "window/qt/list_box.h"
#include "window/qt/notices.h"
#include "window/qt/setup_dialog.h"
#include "window/qt/row_list.h"
#include "window/qt/text_codec.h"
#include "window/qt/thread_list.h"
#include "window/qt/window_memory.h"
#include "window/qt/wrapped_text.h"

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

// A window and its view loaded from the board's files as they are now, shown (at `size`
// when one is given).
struct LoadedView {
  explicit LoadedView(QSize size = QSize()) {
    if (size.isValid()) view.resize(size);
    view.show();
    QApplication::processEvents();
  }
  ~LoadedView() { view.close(); }
  ThreadList* Conversation() { return view.findChild<ThreadList*>("Conversation"); }

  Window form;
  BoardView view{form};
};

// The board of BoardTest's locations, shown through its Qt view.
class BoardViewTest : public BoardTest {
 protected:
  BoardViewTest() {
    view.ask = [this](const QString& question) {
      questions.push_back(question);
      return answer;
    };
    view.show();
    view.activateWindow();
    QApplication::processEvents();
  }

  bool WriteBoardFiles() {
    WriteLocations();
    env.WriteFile(kInput, "");
    env.WriteFile(kOutput, "");
    env.WriteFile(kBoard, "Notes1=[NODE7] first\r\nImportant1=[NODE9] caf\xE9 at 10\r\n");
    return true;
  }

  template <typename Widget>
  Widget* Find(const char* name) {
    Widget* widget = view.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // A board of `count` messages from NODE7, "Notes1=[NODE7] message 1" and on.
  void WriteNumberedBoard(int count) {
    std::string board;
    for (int n = 1; n <= count; ++n) {
      board += "Notes" + std::to_string(n) + "=[NODE7] message " + std::to_string(n) + "\r\n";
    }
    env.WriteFile(kBoard, board);
  }

  void ClickItem(ListBoxWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(row).center());
  }

  void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, key, modifiers);
    QApplication::processEvents();
  }

  // The board's files, written before the view loads them.
  bool written = WriteBoardFiles();
  BoardView view{window};
  QStringList questions;  // asked of the user, in order
  bool answer = true;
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
  // Captions keep their text; the view adds mnemonics.
  EXPECT_EQ(Find<QLabel>("Label3")->text().remove('&'), "Current thread:");
  EXPECT_EQ(Find<QLabel>("Label3")->buddy(), Find<QLineEdit>("Thread"));
  EXPECT_EQ(Find<QPushButton>("Add")->text(), "&Add");
  EXPECT_EQ(Find<QPushButton>("ClearDB")->text(), "&Clear databank");
  EXPECT_EQ(Find<QPushButton>("ExitNow")->text(), "E&xit");
  EXPECT_EQ(Find<QLabel>("LocalID")->text(), "Local ID: NODE1");
  EXPECT_TRUE(Find<QLabel>("QueueState")->text().startsWith("Incoming queue: empty"));
  EXPECT_FALSE(Find<QLineEdit>("Thread")->placeholderText().isEmpty());
  for (const char* name : {"Add", "ClearDB"}) EXPECT_FALSE(Find<QPushButton>(name)->toolTip().isEmpty()) << name;
  EXPECT_TRUE(Find<ListBoxWidget>("IDList")->toolTip().contains("double-click selects all"));
  auto* conversation = Find<ThreadList>("Conversation");
  ASSERT_EQ(conversation->model()->rowCount(), 1);
  // Assistive technology sees the lists as lists.
  for (QWidget* list : {static_cast<QWidget*>(conversation), Find<QWidget>("MSGList")}) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::List);
  }
  EXPECT_EQ(conversation->model()->index(0, 0).data(kSenderRole).toString(), "NODE7");
  EXPECT_EQ(conversation->model()->index(0, 0).data(kMessageRole).toString(), "first");
  auto* parse = Find<QTimer>("Parse");
  EXPECT_TRUE(parse->isActive());
  EXPECT_EQ(parse->interval(), 1000);
  // Twips become pixels at the screen's resolution: Add is 2052 twips wide.
  EXPECT_EQ(Find<QWidget>("Tools")->isVisible(), true);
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
  // The Chinese character is marked and asked about before it becomes "?".
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains("1 character(s)")) << questions[0].toStdString();
  const std::string body = "Brevant:Plans,Caf\xE9 \x80 5\r\n?\r\n";
  const std::string out = env.ReadFile(kOutput);
  size_t at = 0;
  for (const char* to : {"SENDTO [NODE2] ", "SENDTO [NODE7] ", "SENDTO [NODE9] ", "DO "}) {
    at = out.find(std::string("SET SOURCE = NODE1\r\n") + to + body, at);
    EXPECT_NE(at, std::string::npos) << to << "\n" << out;
  }
  // Sent once: the draft is gone and Add waits for the next one.
  EXPECT_FALSE(add->isEnabled());
  EXPECT_EQ(msg->toPlainText(), "");
  EXPECT_EQ(Find<QLabel>("StatusText")->text(), "Sent to NODE2, NODE7, NODE9");

  // Clearing asks first, naming how many messages go.
  answer = false;
  QTest::mouseClick(Find<QPushButton>("ClearDB"), Qt::LeftButton);
  ASSERT_EQ(questions.size(), 2);
  EXPECT_TRUE(questions[1].contains("all 2 messages")) << questions[1].toStdString();
  EXPECT_NE(env.ReadFile(kBoard).find("Notes1"), std::string::npos);
  answer = true;
  QTest::mouseClick(Find<QPushButton>("ClearDB"), Qt::LeftButton);
  EXPECT_EQ(env.ReadFile(kBoard), "INTERNAL FLAG = EXISTS!\r\nTDS = 14:23:45 07-05-2003\r\n");
  EXPECT_EQ(msg_list->count(), 0);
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

// An entry that arrives in the incoming queue is taken in by the event loop's next turn,
// not by the next tick: here the tick is stopped and the entry is still stored.
TEST_F(BoardViewTest, AnEntryInTheQueueWakesTheBoardWithoutATick) {
  env.host_watches = true;
  window.InterfaceFile = "c:\\brevant\\input.pof";  // another spelling: watched afresh
  view.Tick();
  Find<QTimer>("Parse")->stop();
  std::string queue = kInput;
  file::WriteEntry(&queue, "SET SOURCE = NODE7\r\nNews,Hi");
  for (int turn = 0; turn < 500 && env.FileLength(kInput) > 0; ++turn) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  EXPECT_EQ(env.FileLength(kInput), 0);
  EXPECT_EQ(Find<ListBoxWidget>("Threads")->RowText(3), "News");
}

// A backlog larger than one tick's budget goes on in the event loop's next turns, not
// at the next ticks: here each tick has time for one entry, and the ticks are stopped.
TEST_F(BoardViewTest, ABacklogGoesOnWithoutWaitingForTheNextTick) {
  Find<QTimer>("Parse")->stop();
  for (int n = 1; n <= 5; ++n) {
    std::string queue = kInput;
    file::WriteEntry(&queue, "SET SOURCE = NODE7\r\nNews,m" + std::to_string(n));
  }
  env.advance_per_steady_read = 1.0;
  view.Tick();
  for (int turn = 0; turn < 100 && env.FileLength(kInput) > 0; ++turn) QApplication::processEvents();
  env.advance_per_steady_read = 0.0;
  EXPECT_EQ(env.FileLength(kInput), 0);
  EXPECT_EQ(data::Query(kBoard, "News5"), "[NODE7] m5");
}

// A node file made in the users folder shows in the users list by the event loop's next
// turn, with the ticks stopped.
TEST_F(BoardViewTest, ANewNodeFileShowsAmongTheUsersWithoutATick) {
  env.host_watches = true;
  window.ClusterNodesDir = "c:\\nodes";  // another spelling: watched afresh
  view.Tick();
  Find<QTimer>("Parse")->stop();
  auto* users = Find<ListBoxWidget>("IDList");
  ASSERT_EQ(users->count(), 3);
  env.WriteFile(std::string(kNodes) + "\\NODE8", "");
  for (int turn = 0; turn < 500 && users->count() == 3; ++turn) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  ASSERT_EQ(users->count(), 4);
  EXPECT_EQ(users->RowText(2), "NODE8");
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

TEST_F(BoardViewTest, ResizingKeepsAMinimumAndGivesTheListsAndMessagesTheSpace) {
  const double dpi = view.screen()->logicalDotsPerInch();
  auto* client = view.centralWidget();
  view.resize(100, 80);
  QApplication::processEvents();
  EXPECT_GE(client->width(), Window::kMinimumWidth * dpi / 1440 - 1);
  EXPECT_GE(client->height(), Window::kMinimumHeight * dpi / 1440 - 1);
  const int small_lists = Find<QWidget>("Threads")->height();
  const int small_messages = Find<QWidget>("Conversation")->height();
  view.resize(1280, 800);
  QApplication::processEvents();
  EXPECT_GT(Find<QWidget>("Threads")->height(), small_lists + 50);
  EXPECT_GT(Find<QWidget>("Conversation")->height(), small_messages + 100);
  EXPECT_EQ(Find<QWidget>("IDList")->height(), Find<QWidget>("Threads")->height());
  // The buttons close the client area: no empty band below them.
  auto* exit_now = Find<QPushButton>("ExitNow");
  EXPECT_NEAR(exit_now->geometry().bottom() + 1, client->height() - 90 * dpi / 1440, 2);
  EXPECT_NEAR(exit_now->geometry().right() + 1, client->width() - 90 * dpi / 1440, 2);
}

TEST_F(BoardViewTest, ArrivalsShowLiveWithUnreadCountsBesideTheThreads) {
  auto* threads = Find<ListBoxWidget>("Threads");
  auto* conversation = Find<ThreadList>("Conversation");
  EXPECT_EQ(threads->RowMark(1), "1");  // Important was never read
  EXPECT_EQ(threads->RowText(1), "Important");
  Enqueue("SET SOURCE = NODE2\r\nImportant,one");
  Enqueue("SET SOURCE = NODE2\r\nNotes,two");
  Enqueue("SET SOURCE = NODE9\r\nImportant,three");
  for (int i = 0; i < 5; ++i) view.Tick();
  EXPECT_EQ(threads->RowMark(0), "");
  EXPECT_EQ(threads->RowMark(1), "3");
  EXPECT_EQ(threads->RowText(1), "Important");  // the count is no part of the item
  ASSERT_EQ(conversation->model()->rowCount(), 2);
  const QModelIndex newest = conversation->model()->index(1, 0);
  EXPECT_EQ(newest.data(kSenderRole).toString(), "NODE2");
  EXPECT_EQ(newest.data(kArrivalRole).toString(), "2003-07-05 14:23:45");
  EXPECT_EQ(Find<ListBoxWidget>("MSGList")->count(), 2);
  ClickItem(threads, 1);
  EXPECT_EQ(threads->RowMark(1), "");
  EXPECT_EQ(conversation->model()->rowCount(), 3);
  // The shown message is the current row of the conversation; a click on a row shows it.
  QTest::mouseClick(conversation->viewport(), Qt::LeftButton, {},
                    conversation->visualRect(conversation->model()->index(0, 0)).center());
  EXPECT_EQ(Find<QPlainTextEdit>("MSG")->toPlainText(), QString::fromUtf8("[NODE9] caf\xC3\xA9 at 10"));
}

TEST_F(BoardViewTest, TheKeyboardReachesEverythingAndSends) {
  auto* msg = Find<QPlainTextEdit>("MSG");
  auto* add = Find<QPushButton>("Add");
  QTest::mouseDClick(msg->viewport(), Qt::LeftButton);
  msg->setFocus();
  Type(msg, "hello");
  // Tab leaves the message box for Add instead of typing a tab.
  Key(msg, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), add);
  EXPECT_EQ(window.MSG.text, "hello");
  // Ctrl+Enter sends, to the shown message's sender and to this board.
  msg->setFocus();
  Key(msg, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(EntryTexts(env.ReadFile(kOutput)).size(), 2u);
  EXPECT_EQ(msg->toPlainText(), "");
  // A second Ctrl+Enter sends nothing more.
  Key(msg, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(EntryTexts(env.ReadFile(kOutput)).size(), 2u);
  // Escape leaves post mode, asking first for a draft.
  Type(msg, "draft");
  answer = false;
  Key(msg, Qt::Key_Escape);
  EXPECT_EQ(questions.size(), 1);
  EXPECT_FALSE(msg->isReadOnly());
  answer = true;
  Key(msg, Qt::Key_Escape);
  EXPECT_TRUE(msg->isReadOnly());
  EXPECT_EQ(msg->toPlainText(), "[NODE7] first");
  // Ctrl+F goes to the find box; Enter lists what it finds; choosing one shows it.
  Key(msg, Qt::Key_F, Qt::ControlModifier);
  auto* find = Find<QLineEdit>("Find");
  EXPECT_EQ(QApplication::focusWidget(), find);
  Type(find, "CAF");
  EXPECT_TRUE(find->isClearButtonEnabled());
  Key(find, Qt::Key_Return);
  auto* found = Find<QListWidget>("Found");
  ASSERT_EQ(found->count(), 1);
  EXPECT_TRUE(found->item(0)->text().startsWith("Important 1: "));
  QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, found->visualItemRect(found->item(0)).center());
  EXPECT_EQ(Find<QLineEdit>("Thread")->text(), "Important");
  EXPECT_EQ(view.ErrorLine(), "");
}

TEST_F(BoardViewTest, FoundMessagesAreCountedMarkedAndReachedByKeyboard) {
  auto* conversation = Find<ThreadList>("Conversation");
  auto* find = Find<QLineEdit>("Find");
  find->setFocus();
  Type(find, " T ");
  Key(find, Qt::Key_Return);
  EXPECT_EQ(Find<QLabel>("FoundCount")->text(), "2 messages found");
  auto* found = Find<QListWidget>("Found");
  ASSERT_EQ(found->count(), 2);
  // Wide enough for a line of a message, not a handful of letters.
  EXPECT_GE(found->width(), found->fontMetrics().averageCharWidth() * 40);
  // Down goes from the find box to the first message found, Down again to the next, and
  // Enter shows it.
  Key(find, Qt::Key_Down);
  ASSERT_EQ(QApplication::focusWidget(), found);
  EXPECT_EQ(found->currentRow(), 0);
  Key(found, Qt::Key_Down);
  Key(found, Qt::Key_Return);
  EXPECT_EQ(window.Threads.Text(), "Important");
  EXPECT_EQ(Find<QPlainTextEdit>("MSG")->toPlainText(), QString::fromLatin1("[NODE9] caf\xE9 at 10"));
  // The text found is marked in the conversation until the find box is emptied.
  ClickItem(Find<ListBoxWidget>("Threads"), 0);
  const QImage marked = conversation->viewport()->grab().toImage();
  find->clear();
  QApplication::processEvents();
  EXPECT_NE(conversation->viewport()->grab().toImage(), marked);
  // Nothing found says so; Down then stays in the find box.
  find->setFocus();
  Type(find, "absent");
  Key(find, Qt::Key_Return);
  EXPECT_EQ(Find<QLabel>("FoundCount")->text(), "Nothing found");
  Key(find, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), find);
}

TEST(WrappedTextTest, BreaksAtTheMessagesOwnLineBreaks) {
  const QFont font = QApplication::font();
  const int line = WrappedText("one", font, 400).Height();
  EXPECT_EQ(WrappedText("one two", font, 400).Height(), line);
  EXPECT_EQ(WrappedText("one\ntwo\n\nfour", font, 400).Height(), 4 * line);
}

TEST(MatchMarksTest, MarksEveryPlaceInAnyLetterCase) {
  const QPalette palette;
  EXPECT_TRUE(MatchMarks("anything", "", palette, false).isEmpty());
  const auto marks = MatchMarks("Node one, NODE two, nodenode", "node", palette, false);
  std::vector<std::pair<int, int>> places;
  for (const auto& mark : marks) places.emplace_back(mark.start, mark.length);
  EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{0, 4}, {10, 4}, {20, 4}, {24, 4}}));
  EXPECT_TRUE(MatchMarks("aaaa", "aa", palette, true).size() == 2);
}

TEST_F(BoardViewTest, ListsMoveByRowAndTheFocusedOneIsFramed) {
  auto* threads = Find<ListBoxWidget>("Threads");
  threads->setFocus();
  QApplication::processEvents();
  auto* ring = Find<QWidget>("FocusRing");
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible());
  EXPECT_EQ(ring->geometry(), threads->geometry());
  // Keys move the current row as in a list, and a moved row is a click.
  Key(threads, Qt::Key_End);
  EXPECT_EQ(threads->currentRow(), threads->count() - 1);
  Key(threads, Qt::Key_Home);
  Key(threads, Qt::Key_Down);
  EXPECT_EQ(threads->currentRow(), 1);
  EXPECT_EQ(Find<QLineEdit>("Thread")->text(), "Important");
  // The frame follows the focus; a button shows focus its own way.
  auto* users = Find<ListBoxWidget>("IDList");
  users->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(ring->geometry(), users->geometry());
  Find<QPushButton>("ExitNow")->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(ring->isVisible());
}

TEST_F(BoardViewTest, ALongThreadOpensAtItsNewestMessageAndAReaderKeepsThePlace) {
  constexpr int kMessages = 20000;
  WriteNumberedBoard(kMessages);
  window.Unload();  // one board serves the queue at a time
  LoadedView loaded;
  BoardView& long_view = loaded.view;
  auto* conversation = loaded.Conversation();
  ASSERT_EQ(conversation->model()->rowCount(), kMessages);
  const QModelIndex newest = conversation->model()->index(kMessages - 1, 0);
  EXPECT_TRUE(conversation->viewport()->rect().contains(conversation->visualRect(newest)));
  EXPECT_EQ(conversation->indexAt(conversation->visualRect(newest).center()), newest);
  // Scrolled up, a reader stays where they are while messages arrive.
  QScrollBar* scroll = conversation->verticalScrollBar();
  scroll->setValue(scroll->maximum() / 2);
  const QModelIndex read = conversation->indexAt(QPoint(5, 5));
  std::string queue = kInput;
  file::WriteEntry(&queue, "SET SOURCE = NODE2\r\nNotes,late");
  for (int i = 0; i < 3; ++i) long_view.Tick();
  ASSERT_EQ(conversation->model()->rowCount(), kMessages + 1);
  EXPECT_EQ(conversation->indexAt(QPoint(5, 5)), read);
  // A click on a row shows that message.
  QTest::mouseClick(conversation->viewport(), Qt::LeftButton, {}, conversation->visualRect(read).center());
  EXPECT_EQ(long_view.findChild<QPlainTextEdit*>("MSG")->toPlainText(),
            QString("[NODE7] message %1").arg(read.row() + 1));
}

TEST_F(BoardViewTest, ADraftWaitsInItsThreadWhileAnotherIsShown) {
  auto* msg = Find<QPlainTextEdit>("MSG");
  auto* threads = Find<ListBoxWidget>("Threads");
  auto* users = Find<ListBoxWidget>("IDList");
  QTest::mouseDClick(msg->viewport(), Qt::LeftButton);
  Type(msg, "unsent words");
  Type(Find<QLineEdit>("Thread"), "s");
  QTest::mouseClick(users->viewport(), Qt::LeftButton, {}, users->RowRect(2).center());
  ASSERT_TRUE(window.IDList.IsSelected(2));
  // A double-click inside the draft selects a word and keeps the draft.
  QTest::mouseDClick(msg->viewport(), Qt::LeftButton);
  EXPECT_EQ(msg->toPlainText(), "unsent words");
  ClickItem(threads, 1);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(window.Threads.Text(), "Important");
  EXPECT_TRUE(msg->isReadOnly());
  EXPECT_EQ(msg->toPlainText(), QString::fromLatin1("[NODE9] caf\xE9 at 10"));
  // Back in its thread, the draft is there to go on with: its text, the thread it goes
  // to and the users chosen.
  ClickItem(threads, 0);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_FALSE(msg->isReadOnly());
  EXPECT_EQ(msg->toPlainText(), "unsent words");
  EXPECT_EQ(Find<QLineEdit>("Thread")->text(), "Notess");
  EXPECT_TRUE(Find<QPushButton>("Add")->isEnabled());
  EXPECT_EQ(window.IDList.SelectedIndexes(), std::vector<int>{2});
  // Exit asks for the drafts of every thread, also when the one shown has none.
  ClickItem(threads, 2);
  answer = false;
  QTest::mouseClick(Find<QPushButton>("ExitNow"), Qt::LeftButton);
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains("1 thread(s)")) << questions[0].toStdString();
  EXPECT_FALSE(window.Unloaded());
  // Showing another message of the same thread still asks first.
  ClickItem(threads, 0);
  ClickItem(Find<ListBoxWidget>("MSGList"), 0);
  EXPECT_EQ(questions.size(), 2);
  EXPECT_EQ(msg->toPlainText(), "unsent words");
}

TEST_F(BoardViewTest, TheWindowRemembersItsPlaceAndThreadPerNode) {
  view.resize(760, 580);
  ClickItem(Find<ListBoxWidget>("Threads"), 1);
  WindowMemory(FromBytes(window.LocalID)).Save(view);

  window.Unload();  // one board serves the queue at a time
  Window again;
  BoardView again_view(again);
  WindowMemory("node1").Restore(again_view);
  EXPECT_EQ(again_view.size(), QSize(760, 580));
  EXPECT_EQ(again.Threads.Text(), "Important");
  EXPECT_EQ(again_view.ShownThread(), "Important");
  // Another node's board keeps its own.
  again.Unload();
  Window other;
  BoardView other_view(other);
  WindowMemory("NODE2").Restore(other_view);
  EXPECT_EQ(other.Threads.Text(), "Notes");
  EXPECT_NE(other_view.size(), QSize(760, 580));
}

TEST_F(BoardViewTest, CharactersOutsideTheCodePageAreMarkedInTheDraft) {
  auto* msg = Find<QPlainTextEdit>("MSG");
  QTest::mouseDClick(msg->viewport(), Qt::LeftButton);
  msg->insertPlainText(QString::fromUtf8("caf\xC3\xA9 \xE4\xB8\xAD and \xF0\x9F\x98\x80"));
  const auto marks = msg->extraSelections();
  ASSERT_EQ(marks.size(), 2);
  EXPECT_EQ(marks[0].cursor.selectedText(), QString::fromUtf8("\xE4\xB8\xAD"));
  EXPECT_EQ(marks[1].cursor.selectedText(), QString::fromUtf8("\xF0\x9F\x98\x80"));
  answer = false;
  QTest::mouseClick(Find<QPushButton>("Add"), Qt::LeftButton);
  EXPECT_EQ(questions.size(), 1);
  EXPECT_EQ(env.ReadFile(kOutput), "");
}

TEST_F(BoardViewTest, ANoticeNamesTheMessageAndTheTrayOpensItsThread) {
  EXPECT_EQ(window.UnreadTotal(), 1);
  EXPECT_EQ(Notices::TrayToolTip(1, "NODE1"), QString("Brevant \u2013 NODE1\n1 unread message"));
  EXPECT_EQ(view.windowTitle().left(9), "Brevant v");
  // Another window is active when the messages arrive.
  QWidget elsewhere;
  elsewhere.show();
  QApplication::setActiveWindow(&elsewhere);
  ASSERT_FALSE(view.isActiveWindow());
  Enqueue("SET SOURCE = NODE2\r\nNotes,two");
  Enqueue("SET SOURCE = NODE9\r\nStatus,all green");
  view.Tick();
  EXPECT_EQ(window.LatestArrival().thread, "Status");
  EXPECT_EQ(window.LatestArrival().sender, "NODE9");
  EXPECT_EQ(window.UnreadTotal(), 2);
  // Clicking the tray icon or its message brings the board forward with the thread of
  // the notice, once.
  view.ComeForward();
  EXPECT_EQ(window.Threads.Text(), "Status");
  EXPECT_EQ(Find<QPlainTextEdit>("MSG")->toPlainText(), "[NODE9] all green");
  ClickItem(Find<ListBoxWidget>("Threads"), 0);
  view.ComeForward();
  EXPECT_EQ(window.Threads.Text(), "Notes");
}

// A first start: no locations, no STATUS databank, an empty users folder.
class SetupTest : public BoardTest {
 protected:
  SetupTest() {
    env.CreateFolders(kNodes);
    env.CreateFolders("C:\\Cluster");
    view.show();
  }

  void Answer(SetupDialog& dialog, const char* name, const QString& text) {
    auto* field = dialog.findChild<QLineEdit*>(name);
    ASSERT_NE(field, nullptr) << name;
    field->clear();
    Type(field, text);
  }

  BoardView view{window};
};

TEST_F(SetupTest, WritesTheRecordsAnAdministratorWouldAndTheBoardTakesThem) {
  ASSERT_TRUE(window.NeedsSetup());
  EXPECT_EQ(env.desktop.beeps, 1);
  view.run_setup = [this](SetupDialog& dialog) {
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // The STATUS databank is offered in the program folder; nothing goes without a name.
    EXPECT_EQ(dialog.findChild<QLineEdit*>("SetupStatus")->text(), "C:\\PROG\\STATUS");
    EXPECT_FALSE(ok->isEnabled());
    Answer(dialog, "SetupNode", "NODE[1]");
    Answer(dialog, "SetupOutgoing", kOutput);
    Answer(dialog, "SetupUsers", kNodes);
    Answer(dialog, "SetupStatus", kStatus);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(dialog.findChild<QLabel*>("SetupFault")->text().isEmpty());
    Answer(dialog, "SetupNode", "NODE1");
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    return dialog.result();
  };
  view.AskForSetup();
  // The records "vek db set" would write, and this node's file naming its queue.
  EXPECT_EQ(data::Query(kLocationsDatabank, "VEKC Cluster Nodes"), kNodes);
  EXPECT_EQ(data::Query(kLocationsDatabank, "VEKC PO Input"), kOutput);
  EXPECT_EQ(data::Query(kLocationsDatabank, "STATUS"), kStatus);
  EXPECT_EQ(StatusRecord("Local ID"), "NODE1");
  EXPECT_EQ(data::Query(std::string(kNodes) + "\\NODE1", "Brevant interface"), "C:\\PROG\\Input.Pof");
  EXPECT_EQ(StatusRecord("Brevant running"), "Yes");
  // The board runs with them at once.
  EXPECT_FALSE(window.NeedsSetup());
  EXPECT_EQ(window.LocalID, "NODE1");
  EXPECT_EQ(view.findChild<ListBoxWidget*>("IDList")->count(), 1);
  EXPECT_EQ(view.findChild<QLabel*>("LocalID")->text(), "Local ID: NODE1");
  EXPECT_EQ(view.ErrorLine(), "");
}

TEST_F(SetupTest, CancellingLeavesEverythingAsItWas) {
  const std::string locations = env.ReadFile(kLocationsDatabank);
  view.run_setup = [this](SetupDialog& dialog) {
    Answer(dialog, "SetupNode", "NODE1");
    Answer(dialog, "SetupOutgoing", kOutput);
    Answer(dialog, "SetupUsers", kNodes);
    dialog.reject();
    return dialog.result();
  };
  view.AskForSetup();
  EXPECT_EQ(env.ReadFile(kLocationsDatabank), locations);
  EXPECT_FALSE(env.Exists(std::string(kNodes) + "\\NODE1"));
  EXPECT_FALSE(env.Exists("C:\\PROG\\STATUS"));
  EXPECT_TRUE(window.NeedsSetup());
}

// The contrast of two colours as accessibility guidelines measure it (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `over` laid on `under` with its own opacity.
QColor Blend(const QColor& over, const QColor& under) {
  const double a = over.alphaF();
  return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a), over.greenF() * a + under.greenF() * (1 - a),
                          over.blueF() * a + under.blueF() * (1 - a));
}

TEST_F(BoardViewTest, ColoursWithAMeaningReadOnLightAndDarkPalettes) {
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  for (const auto& [role, colour] : std::vector<std::pair<QPalette::ColorRole, QColor>>{
           {QPalette::Window, QColor(45, 45, 45)},
           {QPalette::WindowText, QColor(230, 230, 230)},
           {QPalette::Base, QColor(30, 30, 30)},
           {QPalette::Text, QColor(230, 230, 230)},
           {QPalette::Button, QColor(50, 50, 50)},
           {QPalette::ButtonText, QColor(230, 230, 230)}}) {
    dark.setColor(role, colour);
  }
  auto* msg = Find<QPlainTextEdit>("MSG");
  QTest::mouseDClick(msg->viewport(), Qt::LeftButton);
  msg->insertPlainText(QString::fromUtf8("\xE4\xB8\xAD"));
  // An error for the error line.
  window.InterfaceFile = "C:\\Missing\\Input.Pof";
  for (const QPalette& palette : {dark, light}) {
    QApplication::setPalette(palette);
    QApplication::processEvents();
    view.Handle("Parse", [this] { window.ParseTimer(); });
    auto* error = Find<QLabel>("ErrorLine");
    ASSERT_FALSE(error->text().isEmpty());
    EXPECT_GE(Contrast(error->palette().color(QPalette::WindowText), view.palette().color(QPalette::Window)), 4.5);
    const auto marks = msg->extraSelections();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_GE(Contrast(msg->palette().color(QPalette::Text),
                       Blend(marks[0].format.background().color(), msg->palette().color(QPalette::Base))),
              4.5);
  }
}

TEST_F(BoardViewTest, ALayoutFollowsTheScreensScale) {
  auto* threads = Find<ListBoxWidget>("Threads");
  view.FollowDotsPerInch(96);
  const QRect at_96 = threads->geometry();
  const QSize window_at_96 = view.size();
  view.FollowDotsPerInch(144);
  EXPECT_EQ(threads->geometry().left(), 9);  // the margin of 90 twips
  EXPECT_NEAR(threads->geometry().width(), at_96.width() * 1.5, 3);
  EXPECT_NEAR(view.width(), window_at_96.width() * 1.5, 3);
  view.FollowDotsPerInch(96);
  EXPECT_EQ(threads->geometry(), at_96);
}

TEST(NoticeTest, NamesSenderAndThreadAndShowsTheStartOfTheText) {
  Arrival arrival{"Deploy", 4, "NODEB", std::string(150, 'x')};
  NoticeWords words = NoticeFor(arrival, 1);
  EXPECT_EQ(words.title, "NODEB in Deploy");
  EXPECT_EQ(words.text, QString(99, 'x') + "\u2026");
  arrival.sender.clear();
  arrival.text = "short";
  words = NoticeFor(arrival, 3);
  EXPECT_EQ(words.title, "New message in Deploy");
  EXPECT_EQ(words.text, "short\n(3 new messages in all)");
}

TEST_F(BoardViewTest, TheNoticesSettingIsKept) {
  auto* notices = view.findChild<QAction*>("Notices");
  ASSERT_NE(notices, nullptr);
  EXPECT_TRUE(notices->isChecked());
  // The switch says its state in words as well as by being pressed.
  EXPECT_EQ(notices->text().remove('&'), "Notices: on");
  notices->trigger();
  EXPECT_FALSE(window.Notices());
  EXPECT_EQ(data::Query(std::string(kBoard) + ".read", "Notices"), "No");
  EXPECT_EQ(notices->text().remove('&'), "Notices: off");
}

TEST_F(BoardViewTest, TheKeyboardMovesTheConversationAndTheMessageBoxFollows) {
  WriteNumberedBoard(30);
  window.Unload();  // one board serves the queue at a time
  LoadedView loaded;
  BoardView& board_view = loaded.view;
  auto* conversation = loaded.Conversation();
  auto* msg = board_view.findChild<QPlainTextEdit*>("MSG");
  conversation->scrollTo(conversation->model()->index(20, 0));
  QTest::mouseClick(conversation->viewport(), Qt::LeftButton, {},
                    conversation->visualRect(conversation->model()->index(20, 0)).center());
  ASSERT_EQ(msg->toPlainText(), "[NODE7] message 21");
  for (int i = 0; i < 3; ++i) Key(conversation, Qt::Key_Down);
  EXPECT_EQ(msg->toPlainText(), "[NODE7] message 24");
  // The ticks that follow leave the row where the keys put it.
  for (int i = 0; i < 3; ++i) board_view.Tick();
  EXPECT_EQ(conversation->currentIndex().row(), 23);
  Key(conversation, Qt::Key_Home);
  board_view.Tick();
  EXPECT_EQ(conversation->currentIndex().row(), 0);
  EXPECT_EQ(msg->toPlainText(), "[NODE7] message 1");
  EXPECT_EQ(loaded.form.MSGList.ListIndex(), 0);
}

TEST_F(BoardViewTest, AFinishedPostLeavesFocusInTheMessageBoxAndOpensItsThread) {
  auto* msg = Find<QPlainTextEdit>("MSG");
  auto* add = Find<QPushButton>("Add");
  QTest::mouseDClick(msg->viewport(), Qt::LeftButton);
  Find<QLineEdit>("Thread")->setText("Deploy");
  window.Thread.text = "Deploy";
  Type(msg, "rollout");
  add->setFocus();
  Key(add, Qt::Key_Space);
  EXPECT_EQ(EntryTexts(env.ReadFile(kOutput)).size(), 2u);  // to NODE7, who wrote the message shown
  EXPECT_EQ(QApplication::focusWidget(), msg);
  auto* threads = Find<ListBoxWidget>("Threads");
  EXPECT_EQ(threads->RowText(threads->currentRow()), "Deploy");
}

TEST_F(BoardViewTest, TheCodePageQuestionComesOnlyWhenThePostCanLeave) {
  auto* msg = Find<QPlainTextEdit>("MSG");
  QTest::mouseDClick(msg->viewport(), Qt::LeftButton);
  window.POInputFile = "";
  Type(msg, QString::fromUtf8("\xE4\xB8\xAD"));
  QTest::mouseClick(Find<QPushButton>("Add"), Qt::LeftButton);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_TRUE(Find<QLabel>("StatusText")->text().startsWith("Not sent: no outgoing queue is set"));
}

TEST_F(BoardViewTest, CutTextsCanBeReadWhole) {
  // The status line's texts carry their whole text as tooltip.
  window.POInputFile = "";
  auto* msg = Find<QPlainTextEdit>("MSG");
  QTest::mouseDClick(msg->viewport(), Qt::LeftButton);
  Type(msg, "x");
  QTest::mouseClick(Find<QPushButton>("Add"), Qt::LeftButton);
  for (const char* name : {"StatusText", "QueueState", "LocalID"}) {
    auto* label = Find<QLabel>(name);
    EXPECT_FALSE(label->text().isEmpty()) << name;
    EXPECT_EQ(label->toolTip(), label->text()) << name;
  }
  // Message numbers of six digits fit beside the scroll bar.
  auto* numbers = Find<ListBoxWidget>("MSGList");
  numbers->verticalScrollBar()->setRange(0, 100);  // as in a long thread
  numbers->verticalScrollBar()->show();
  EXPECT_GE(numbers->viewport()->width(), numbers->fontMetrics().horizontalAdvance("123456") + 6);
}

TEST_F(BoardViewTest, TheConversationWrapsWholeMessagesAndMarksWhatIsNew) {
  const std::string long_text(400, 'w');
  env.WriteFile(kBoard, "Notes1=[NODE7] short\r\nNotes2=[NODE1] " + long_text + " end\r\n");
  env.WriteFile(std::string(kBoard) + ".read", "Read Notes=1\r\n");
  window.Unload();  // one board serves the queue at a time
  LoadedView loaded(QSize(900, 700));
  BoardView& board_view = loaded.view;
  auto* conversation = loaded.Conversation();
  const QModelIndex first = conversation->model()->index(0, 0);
  const QModelIndex second = conversation->model()->index(1, 0);
  EXPECT_EQ(second.data(kMessageRole).toString().size(), 404);  // never cut
  EXPECT_TRUE(second.data(kOwnRole).toBool());
  EXPECT_FALSE(first.data(kNewRole).toBool());
  EXPECT_TRUE(second.data(kNewRole).toBool());
  // The long message takes as many lines as its text needs, more in a narrower window.
  const int wide = conversation->visualRect(second).height();
  EXPECT_GT(wide, 2 * conversation->visualRect(first).height());
  board_view.resize(500, 700);
  QApplication::processEvents();
  EXPECT_GT(conversation->visualRect(second).height(), wide);
}

TEST_F(BoardViewTest, ScrolledUpAButtonCountsWhatArrivedBelowAndGoesThere) {
  WriteNumberedBoard(200);
  window.Unload();  // one board serves the queue at a time
  LoadedView loaded;
  BoardView& board_view = loaded.view;
  auto* conversation = loaded.Conversation();
  auto* latest = board_view.findChild<QToolButton*>("Latest");
  ASSERT_NE(latest, nullptr);
  EXPECT_TRUE(conversation->AtBottom());
  EXPECT_FALSE(latest->isVisible());
  conversation->verticalScrollBar()->setValue(10);
  EXPECT_TRUE(latest->isVisible());
  Enqueue("SET SOURCE = NODE2\r\nNotes,one");
  Enqueue("SET SOURCE = NODE2\r\nNotes,two");
  board_view.Tick();
  EXPECT_EQ(conversation->verticalScrollBar()->value(), 10);  // the reader's place stays
  EXPECT_TRUE(latest->text().endsWith("2 new")) << latest->text().toStdString();
  QTest::mouseClick(latest, Qt::LeftButton);
  EXPECT_TRUE(conversation->AtBottom());
  EXPECT_FALSE(latest->isVisible());
  const QModelIndex newest = conversation->model()->index(201, 0);
  EXPECT_TRUE(conversation->viewport()->rect().contains(conversation->visualRect(newest)));
}

TEST_F(BoardViewTest, AReplyGoesToTheSenderOfTheMessage) {
  auto* conversation = Find<ThreadList>("Conversation");
  auto* users = Find<ListBoxWidget>("IDList");
  auto* msg = Find<QPlainTextEdit>("MSG");
  ClickItem(users, 2);
  // A double-click: a press and release, then the second press.
  const QPoint first = conversation->visualRect(conversation->model()->index(0, 0)).center();
  QTest::mouseClick(conversation->viewport(), Qt::LeftButton, {}, first);
  QTest::mouseDClick(conversation->viewport(), Qt::LeftButton, {}, first);
  EXPECT_FALSE(msg->isReadOnly());
  EXPECT_EQ(QApplication::focusWidget(), msg);
  EXPECT_EQ(users->selectionModel()->selectedRows().size(), 1);
  EXPECT_TRUE(users->IsRowSelected(1));  // NODE7 wrote the first message
  // The Reply action does the same from the keyboard.
  Key(msg, Qt::Key_Escape);
  ClickItem(users, 0);
  conversation->setFocus();
  Key(conversation, Qt::Key_R, Qt::ControlModifier);
  EXPECT_FALSE(msg->isReadOnly());
  EXPECT_TRUE(users->IsRowSelected(1));
  EXPECT_FALSE(users->IsRowSelected(0));
}

TEST_F(BoardViewTest, EveryControlHasAnAccessibleNameAndATooltip) {
  for (const char* name : {"Threads", "IDList", "Thread", "Conversation", "Latest", "MSGList", "MSG", "Add",
                           "ClearDB", "ExitNow", "Find", "NoticesSwitch", "StatusText", "QueueState", "LocalID"}) {
    auto* widget = Find<QWidget>(name);
    ASSERT_NE(widget, nullptr) << name;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr) << name;
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << name;
    EXPECT_FALSE(widget->toolTip().isEmpty()) << name;
  }
}

TEST(MarkPlaceTest, TheMarkStandsBesideTheTextAndNeverOverIt) {
  struct Case {
    int row_width;
    int text_width;
    bool beside_text;  // the mark right after the text, not at the edge
  } cases[] = {{900, 60, true}, {200, 60, true}, {120, 60, false}, {90, 200, false}, {30, 200, false}};
  for (const Case& c : cases) {
    const QRect row(0, 10, c.row_width, 16);
    const MarkPlaces places = PlaceMark(row, c.text_width, 40);
    EXPECT_FALSE(places.text.intersects(places.mark)) << c.row_width;
    EXPECT_GE(places.mark.left(), row.left()) << c.row_width;
    EXPECT_LE(places.text.right(), row.right()) << c.row_width;
    if (c.beside_text) {
      EXPECT_LT(places.mark.left(), c.text_width + 30) << c.row_width;
      EXPECT_GE(places.text.width(), c.text_width) << c.row_width;
    } else {
      EXPECT_GE(places.mark.right(), row.right() - 2) << c.row_width;
    }
  }
}

// Typing into a shown message starts a new message with what was typed; the users chosen
// stay as they were, and keys that only move or copy leave the message shown.
TEST_F(BoardViewTest, TypingIntoAShownMessageStartsANewOne) {
  auto* msg_list = Find<ListBoxWidget>("MSGList");
  auto* msg = Find<QPlainTextEdit>("MSG");
  auto* users = Find<ListBoxWidget>("IDList");
  ClickItem(users, 1);
  ClickItem(msg_list, 0);
  ASSERT_TRUE(msg->isReadOnly());
  Key(msg, Qt::Key_End);
  Key(msg, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(msg->isReadOnly());
  EXPECT_EQ(msg->toPlainText(), "[NODE7] first");
  Type(msg, "Hi");
  EXPECT_FALSE(msg->isReadOnly());
  EXPECT_EQ(msg->toPlainText(), "Hi");
  EXPECT_TRUE(Find<QPushButton>("Add")->isEnabled());
  ASSERT_EQ(users->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(users->selectionModel()->selectedRows()[0].row(), 1);
}

}  // namespace
}  // namespace vek::window::qt
