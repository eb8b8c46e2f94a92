#pragma once

#include <string>

namespace vek {

// This process as another program may name it to a user: "process 1234 on HOST", so that
// the user can tell which copy of a program holds something and end it.
std::string ProcessIdentity();

}  // namespace vek
