#pragma once

#include <cstring>
#include <string_view>

namespace vek {

// Walks the lines of a text buffer as the system reads text files: a line ends at
// CR LF or at a lone CR; a lone LF is part of the line; the last line may lack an end.
// A buffer that ends with a line end has no empty line after it.
class LineScanner {
 public:
  explicit LineScanner(std::string_view buffer) : buffer_(buffer) {}

  // Sets `line` to the next line (without its end) and `start` to its byte offset.
  // Inline: every pass over a databank's lines runs this once per line.
  bool Next(std::string_view& line) {
    size_t start;
    return Next(line, start);
  }
  bool Next(std::string_view& line, size_t& start) {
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
    const size_t length = static_cast<size_t>(static_cast<const char*>(cr) - begin);
    line = std::string_view(begin, length);
    position_ += length + 1;
    if (position_ < buffer_.size() && buffer_[position_] == '\n') ++position_;
    return true;
  }

  // Offset of the first byte not yet read.
  size_t position() const { return position_; }
  bool AtEnd() const { return position_ >= buffer_.size(); }

 private:
  std::string_view buffer_;
  size_t position_ = 0;
};

}  // namespace vek
