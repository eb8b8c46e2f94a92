#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vek::window {

// Every thread that has a first message (its name followed by 1) in a board databank's
// content, in the order of those messages. Keys are ambiguous where names end in digits
// (Notes11 is message 11 of Notes or message 1 of Notes1); the shorter name is taken.
std::vector<std::string> ThreadsOfKeys(std::string_view content);

}  // namespace vek::window
