#pragma once

#include <functional>
#include <string>

namespace vek {

// In words, what maps a system path to its host folder: the drive variable that is set,
// the default folder of the drive, or that the path is a host path or a relative one.
// `get` reads an environment variable.
std::string DescribePathOrigin(const std::string& path,
                               const std::function<std::string(const std::string&)>& get);

}  // namespace vek
