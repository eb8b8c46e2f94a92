#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/string_pair.h"

// Reading a databank other than by a known key: the key whose value holds a text, the
// entry on a given line, and the number of lines.
namespace vek::data {

// The trimmed key of the last entry whose value contains the trimmed text (any letter
// case); "" when none does. A blank text matches every entry with a non-empty value.
std::string FindEntry(const std::string& name, const std::string& text);

// The (key, value) of the entry on line `line_number` (counted from 1 over every line),
// both trimmed; the empty pair when that line is no entry or does not exist.
StringPair QueryByLineNumber(const std::string& name, int32_t line_number);

// The number of lines of the databank file, not counting a last empty line; 0 for a
// missing or empty file.
int32_t NumberOfLines(const std::string& name);

// Every entry a Query answers, in file order: the first line of each key (any letter
// case), key and value trimmed, lines with an empty value or without "=" left out.
// Empty for a missing databank.
std::vector<StringPair> Entries(const std::string& name);

}  // namespace vek::data
