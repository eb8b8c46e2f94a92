#pragma once

#include <string>

namespace vek::data {

// The trimmed value of the first line of the databank whose key matches `key` (trimmed,
// any letter case); "" for a missing databank, key or value. Answers from the write
// cache or the read cache while the file is unchanged. A key present with an empty
// value is removed from the databank on the way (RemoveEntry).
std::string Query(const std::string& name, const std::string& key);

// Query for a process that reads the databank this once: a file version that has no
// kept copy is read only up to the key's first line, and no copy of it is kept.
std::string QueryOnce(const std::string& name, const std::string& key);

}  // namespace vek::data
