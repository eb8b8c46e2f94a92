/*
 * Checks the list box's selection modes and item storage, and the label's size rules, with
 * ExpectFailure requiring each refused step to throw a given error kind.
 */
#include "window/controls.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/error.h"

namespace vek::window {
namespace {

// Passes only when step throws a VekError of kind; a step that returns is reported as a failure,
// and any other exception escapes and fails the test.
void ExpectFailure(ErrorKind kind, const std::function<void()>& step) {
  try {
    step();
    ADD_FAILURE() << "no error";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), kind) << error.what();
  }
}

TEST(ControlsTest, SingleSelectionKeepsOneItem) {
  ListBox list({}, ListBox::Selection::kSingle, {"a", "b", "c"});
  // Nothing is chosen until Select, so ListIndex reads -1 and Text is empty.
  EXPECT_EQ(list.ListIndex(), -1);
  EXPECT_EQ(list.Text(), "");
  list.Select(0);
  list.Select(2);
  EXPECT_FALSE(list.IsSelected(0));
  EXPECT_TRUE(list.IsSelected(2));
  EXPECT_EQ(list.Text(), "c");
  // Single mode refuses SetSelected as kInvalidArgument; after Clear, index 0 no longer exists.
  ExpectFailure(ErrorKind::kInvalidArgument, [&] { list.SetSelected(1, true); });
  list.Clear();
  EXPECT_EQ(list.ListIndex(), -1);
  ExpectFailure(ErrorKind::kIndexOutOfRange, [&] { list.Select(0); });
}

TEST(ControlsTest, ExtendedSelectionKeepsEveryChosenItem) {
  ListBox list({}, ListBox::Selection::kExtended, {"a", "b", "c"});
  list.SetSelected(0, true);
  list.Select(2);
  EXPECT_TRUE(list.IsSelected(0));
  EXPECT_TRUE(list.IsSelected(2));
  list.SetSelected(0, false);
  EXPECT_FALSE(list.IsSelected(0));
  list.AddItem("d");
  // An added item starts unselected; SelectedIndexes then lists 2 and 3 in ascending order, and 4
  // is past the four items.
  EXPECT_FALSE(list.IsSelected(3));
  list.SetSelected(3, true);
  EXPECT_EQ(list.SelectedIndexes(), (std::vector<int>{2, 3}));
  ExpectFailure(ErrorKind::kIndexOutOfRange, [&] { list.SetSelected(4, true); });
}

TEST(ControlsTest, ItemsKeepTheirTextThroughAddsAndClears) {
  ListBox list({}, ListBox::Selection::kSingle, {"first", "", "third"});
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Revision(), 0u);
  list.Reserve(5, 20);
  // Built with an explicit length of 8 so the NUL and what follows it stay in the item; a plain
  // literal would end at the NUL.
  list.AddItem(std::string("with\0nul", 8));
  list.AddItem("");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"first", "", "third", std::string("with\0nul", 8), ""}));
  EXPECT_EQ(list.Item(0), "first");
  EXPECT_EQ(list.Item(1), "");
  ExpectFailure(ErrorKind::kIndexOutOfRange, [&] { list.Item(5); });
  list.Select(3);
  EXPECT_EQ(list.Text(), std::string("with\0nul", 8));
  list.Clear();
  list.AddItem("again");
  EXPECT_EQ(list.Items(), std::vector<std::string>{"again"});
}

TEST(ControlsTest, NegativeSizesAreRefusedAndChangeNothing) {
  Label label({10, 20, 30, 40}, "x");
  ExpectFailure(ErrorKind::kInvalidArgument, [&] { label.SetWidth(-1); });
  ExpectFailure(ErrorKind::kInvalidArgument, [&] { label.SetHeight(-1); });
  // Negative positions are accepted and a width of 0 is allowed; the refused SetHeight left Height
  // at 40.
  label.SetLeft(-5);
  label.SetWidth(0);
  EXPECT_EQ(label.Left(), -5);
  EXPECT_EQ(label.Width(), 0);
  EXPECT_EQ(label.Height(), 40);
}

}  // namespace
}  // namespace vek::window
