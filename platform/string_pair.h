#pragma once

#include <string>

namespace vek {

// A record of two strings: (source, body) of an entry, (key, value) of a databank line.
struct StringPair {
  std::string first;
  std::string second;

  bool operator==(const StringPair& other) const {
    return first == other.first && second == other.second;
  }
};

}  // namespace vek
