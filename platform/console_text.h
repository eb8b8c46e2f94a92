#pragma once

#include <string>
#include <string_view>

// A console window shows characters (UTF-16), while a program writes bytes: the system's
// Windows-1252 text, or UTF-8 where the program speaks UTF-8 at its edges. This turns the
// bytes of successive writes into the characters they stand for.
namespace vek {

class ConsoleTextDecoder {
 public:
  explicit ConsoleTextDecoder(bool utf8) : utf8_(utf8) {}

  // The characters of `bytes`. A UTF-8 character cut between two writes is held back
  // until the rest of it comes; bytes that are not UTF-8 show as U+FFFD, one per byte.
  std::u16string Decode(std::string_view bytes);

 private:
  bool utf8_;
  std::string pending_;  // the first bytes of a UTF-8 character whose rest has not come
};

}  // namespace vek
