/*
 * Implements the geometry setters and the list box, which keeps every item's text back to back in
 * one string, the end offset of each item in a second vector and a selection flag per item in a
 * third. Item i runs from the previous item's end (or 0) to its own end. AddItem appends to all
 * three and raises the revision; Clear empties them and records the revision it reached. Every
 * method that takes an index calls CheckIndex first, so ends_ and selected_ are only read within
 * Count().
 */
#include "window/controls.h"

#include <limits>
#include <utility>

#include "platform/error.h"

namespace vek::window {

void Control::SetWidth(int32_t width) {
  // The check comes before the assignment, so a refused width leaves the geometry as it was.
  if (width < 0) throw VekError(ErrorKind::kInvalidArgument, "", "negative width");
  geometry_.width = width;
}

void Control::SetHeight(int32_t height) {
  if (height < 0) throw VekError(ErrorKind::kInvalidArgument, "", "negative height");
  geometry_.height = height;
}

ListBox::ListBox(Geometry geometry, Selection mode, std::vector<std::string> items)
    : Control(geometry), mode_(mode) {
  for (const std::string& item : items) AddItem(item);
  // AddItem raised the revision once per item; resetting it makes a freshly built list start at
  // revision 0 whatever items it was given.
  revision_ = 0;
}

void ListBox::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    throw VekError(ErrorKind::kIndexOutOfRange, "",
                   "list item " + std::to_string(index) + " of " + std::to_string(Count()));
  }
}

std::string ListBox::Item(int index) const {
  CheckIndex(index);
  // Example: items "ab" and "cde" give text_ "abcde" and ends_ {2, 5}; item 1 begins at ends_[0] =
  // 2 and takes 5 - 2 = 3 bytes, "cde".
  const size_t begin = index == 0 ? 0 : ends_[static_cast<size_t>(index) - 1];
  return text_.substr(begin, ends_[static_cast<size_t>(index)] - begin);
}

std::vector<std::string> ListBox::Items() const {
  std::vector<std::string> items;
  items.reserve(ends_.size());
  for (int i = 0; i < Count(); ++i) items.push_back(Item(i));
  return items;
}

void ListBox::AddItem(std::string_view text) {
  // Subtracting from the maximum avoids computing the sum, so it cannot overflow, and every end
  // stored as uint32_t fits.
  if (text.size() > std::numeric_limits<uint32_t>::max() - text_.size()) {
    throw VekError(ErrorKind::kInvalidArgument, "", "a list box holds at most 4 GB of text");
  }
  text_.append(text);
  ends_.push_back(static_cast<uint32_t>(text_.size()));
  selected_.push_back(false);
  ++revision_;
}

void ListBox::Reserve(size_t count, size_t text_bytes) {
  ends_.reserve(count);
  selected_.reserve(count);
  text_.reserve(text_bytes);
}

void ListBox::Clear() {
  text_.clear();
  ends_.clear();
  selected_.clear();
  // The current item no longer exists, so Text() and SelectedIndexes() must not read it.
  list_index_ = -1;
  // ClearedAt equals the revision of this clear: after three adds (revision 3), Clear sets both to
  // 4.
  cleared_at_ = ++revision_;
}

void ListBox::Select(int index) {
  CheckIndex(index);
  // Dropping every flag first keeps at most one item selected in single mode.
  if (mode_ == Selection::kSingle) selected_.assign(selected_.size(), false);
  selected_[index] = true;
  list_index_ = index;
}

void ListBox::SetSelected(int index, bool selected) {
  CheckIndex(index);
  if (mode_ == Selection::kSingle) {
    throw VekError(ErrorKind::kInvalidArgument, "", "single-selection list");
  }
  selected_[index] = selected;
}

bool ListBox::IsSelected(int index) const {
  CheckIndex(index);
  return selected_[index];
}

std::vector<int> ListBox::SelectedIndexes() const {
  // A single-selection list holds at most its current item: no pass over a long list.
  if (mode_ == Selection::kSingle) {
    // In single mode only Select sets a flag, after clearing all others, so the current item is
    // the one candidate.
    if (list_index_ >= 0 && selected_[static_cast<size_t>(list_index_)]) return {list_index_};
    return {};
  }
  std::vector<int> indexes;
  for (size_t i = 0; i < selected_.size(); ++i) {
    if (selected_[i]) indexes.push_back(static_cast<int>(i));
  }
  return indexes;
}

std::string ListBox::Text() const { return list_index_ < 0 ? "" : Item(list_index_); }

}  // namespace vek::window
