#pragma once

#include <cstddef>
#include <string>

namespace vek {

// From this many bytes on, a read into fresh memory prepares its buffer (huge pages, all
// pages present in one call) and fills it through a small piece instead of sizing it first.
inline constexpr size_t kDefaultLargeReadBytes = 256 * 1024;

// Lets tests set the POSIX host's performance knobs, so that both sides of each are tested.
class EnvPosixTestHelper {
 public:
  // Sets the size from which a read prepares its buffer; returns the size before.
  static size_t SetLargeReadBytes(size_t bytes);
  // Sets the link that names the program's own file; returns the link before.
  static std::string SetOwnPathLink(std::string link);
};

}  // namespace vek
