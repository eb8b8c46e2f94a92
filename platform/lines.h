#pragma once

#include <string_view>

namespace vek {

// Walks the lines of a text buffer as the system reads text files: a line ends at
// CR LF or at a lone CR; a lone LF is part of the line; the last line may lack an end.
// A buffer that ends with a line end has no empty line after it.
class LineScanner {
 public:
  explicit LineScanner(std::string_view buffer) : buffer_(buffer) {}

  // Sets `line` to the next line (without its end) and `start` to its byte offset.
  bool Next(std::string_view& line);
  bool Next(std::string_view& line, size_t& start);

  // Offset of the first byte not yet read.
  size_t position() const { return position_; }
  bool AtEnd() const { return position_ >= buffer_.size(); }

 private:
  std::string_view buffer_;
  size_t position_ = 0;
};

}  // namespace vek
