#pragma once

#include <string>

namespace vek::data {

// The trimmed value of the first line of the databank whose key matches `key` (trimmed,
// any letter case); "" for a missing databank, key or value. Answers from the write
// cache or the read cache while the file is unchanged. A key present with an empty
// value is removed from the databank on the way (RemoveEntry).
std::string Query(const std::string& name, const std::string& key);

}  // namespace vek::data
