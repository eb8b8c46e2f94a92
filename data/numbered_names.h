#pragma once

#include <cstdint>
#include <string>

// Two small utilities of the databank layer for numbered names: a free numbered file
// in a folder, and the number that follows the leading letters of a text.
namespace vek::data {

// Appends "\" to `*folder` when it does not end with a separator (the change stays in
// the caller's variable) and returns the first of folder + "1", folder + "2", ... at which no file
// exists. Folders and hidden files do not count as files.
std::string FreeNumberedPath(std::string* folder);

// Skips the characters whose code is 65 ("A") or more and returns the nearest integer
// (halves to even) to the number at the start of the rest; 0 when nothing is left or
// the rest holds no leading number. Fails with an overflow outside the 32-bit range.
int32_t NumberAfterLetters(const std::string& text);

}  // namespace vek::data
