#include "platform/lines.h"

#include <cstring>

namespace vek {

bool LineScanner::Next(std::string_view& line) {
  size_t start;
  return Next(line, start);
}

bool LineScanner::Next(std::string_view& line, size_t& start) {
  if (position_ >= buffer_.size()) return false;
  start = position_;
  const char* begin = buffer_.data() + position_;
  const size_t remaining = buffer_.size() - position_;
  const void* cr = std::memchr(begin, '\r', remaining);
  if (cr == nullptr) {
    line = std::string_view(begin, remaining);
    position_ = buffer_.size();
    return true;
  }
  const size_t length = static_cast<const char*>(cr) - begin;
  line = std::string_view(begin, length);
  position_ += length + 1;
  if (position_ < buffer_.size() && buffer_[position_] == '\n') ++position_;
  return true;
}

}  // namespace vek
