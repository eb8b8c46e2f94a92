#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The controls of the board window as plain state. A toolkit view mirrors them into real
// widgets; the form logic and its tests work on them alone.
namespace vek::window {

// Place and size in twips (1440 to the inch), relative to the window's client area.
struct Geometry {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class Control {
 public:
  explicit Control(Geometry geometry) : geometry_(geometry) {}

  const Geometry& geometry() const { return geometry_; }
  int32_t Left() const { return geometry_.left; }
  int32_t Top() const { return geometry_.top; }
  int32_t Width() const { return geometry_.width; }
  int32_t Height() const { return geometry_.height; }

  // A control may stand partly outside the window, so any place is accepted; a negative
  // width or height is refused with an invalid-argument error and changes nothing.
  void SetLeft(int32_t left) { geometry_.left = left; }
  void SetTop(int32_t top) { geometry_.top = top; }
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);

 private:
  Geometry geometry_;
};

class Label : public Control {
 public:
  Label(Geometry geometry, std::string caption) : Control(geometry), caption(std::move(caption)) {}
  std::string caption;
};

class Button : public Control {
 public:
  Button(Geometry geometry, std::string caption, bool enabled)
      : Control(geometry), caption(std::move(caption)), enabled(enabled) {}
  std::string caption;
  bool enabled;
};

class TextBox : public Control {
 public:
  TextBox(Geometry geometry, bool multi_line, std::string tooltip = "")
      : Control(geometry), multi_line(multi_line), tooltip(std::move(tooltip)) {}
  std::string text;  // lines end in CR LF
  bool locked = false;
  const bool multi_line;
  const std::string tooltip;
};

// A list box with single selection (one item at most) or extended multiple selection.
class ListBox : public Control {
 public:
  enum class Selection { kSingle, kExtended };

  ListBox(Geometry geometry, Selection mode, std::vector<std::string> items = {});

  Selection mode() const { return mode_; }
  int Count() const { return static_cast<int>(ends_.size()); }
  // A copy of the items.
  std::vector<std::string> Items() const;
  // Fails with an index-out-of-range error outside 0 to Count() - 1.
  std::string Item(int index) const;

  // Fails with an invalid-argument error when the items' text would pass 4 GB.
  void AddItem(std::string_view text);
  // Makes room for `count` items in all, of `text_bytes` bytes together, so that a long
  // list is added without moving the items added before.
  void Reserve(size_t count, size_t text_bytes = 0);
  // Removes every item and every selection.
  void Clear();
  // Changes with every change of the items; a view that saw `Revision()` and the same
  // `ClearedAt()` knows that items were only appended since.
  uint64_t Revision() const { return revision_; }
  uint64_t ClearedAt() const { return cleared_at_; }

  // Selects the item at `index` and makes it the current one; in a single-selection list
  // every other item loses its selection. Fails with an index-out-of-range error outside
  // 0 to Count() - 1.
  void Select(int index);
  // Extended selection only: selects or deselects one item, leaving the others alone.
  void SetSelected(int index, bool selected);
  bool IsSelected(int index) const;
  // The indexes of the selected items, in order.
  std::vector<int> SelectedIndexes() const;
  // The current item, -1 when there is none.
  int ListIndex() const { return list_index_; }
  // The text of the current item; empty when there is none.
  std::string Text() const;

 private:
  void CheckIndex(int index) const;

  Selection mode_;
  // The items' text one after another, and where each item ends in it: a list of
  // 100,000 message numbers takes about 1 MB instead of 3.2 MB of string objects.
  std::string text_;
  std::vector<uint32_t> ends_;
  std::vector<bool> selected_;
  int list_index_ = -1;
  uint64_t revision_ = 0;
  uint64_t cleared_at_ = 0;
};

class Timer {
 public:
  Timer(int32_t interval, bool enabled) : interval(interval), enabled(enabled) {}
  int32_t interval;  // milliseconds
  bool enabled;
};

}  // namespace vek::window
