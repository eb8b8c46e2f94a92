#include "window/controls.h"

#include <utility>

#include "platform/error.h"

namespace vek::window {

void Control::SetWidth(int32_t width) {
  if (width < 0) throw VekError(ErrorKind::kInvalidArgument, "", "negative width");
  geometry_.width = width;
}

void Control::SetHeight(int32_t height) {
  if (height < 0) throw VekError(ErrorKind::kInvalidArgument, "", "negative height");
  geometry_.height = height;
}

ListBox::ListBox(Geometry geometry, Selection mode, std::vector<std::string> items)
    : Control(geometry), mode_(mode), items_(std::move(items)), selected_(items_.size(), false) {}

void ListBox::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    throw VekError(ErrorKind::kIndexOutOfRange, "",
                   "list item " + std::to_string(index) + " of " + std::to_string(Count()));
  }
}

const std::string& ListBox::Item(int index) const {
  CheckIndex(index);
  return items_[index];
}

void ListBox::AddItem(std::string text) {
  items_.push_back(std::move(text));
  selected_.push_back(false);
  ++revision_;
}

void ListBox::Reserve(size_t count) {
  items_.reserve(count);
  selected_.reserve(count);
}

void ListBox::Clear() {
  items_.clear();
  selected_.clear();
  list_index_ = -1;
  cleared_at_ = ++revision_;
}

void ListBox::Select(int index) {
  CheckIndex(index);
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
    if (list_index_ >= 0 && selected_[static_cast<size_t>(list_index_)]) return {list_index_};
    return {};
  }
  std::vector<int> indexes;
  for (size_t i = 0; i < selected_.size(); ++i) {
    if (selected_[i]) indexes.push_back(static_cast<int>(i));
  }
  return indexes;
}

std::string ListBox::Text() const { return list_index_ < 0 ? "" : items_[list_index_]; }

}  // namespace vek::window
