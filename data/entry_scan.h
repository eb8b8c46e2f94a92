#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace vek::data {

// Reads `file` from where it stands in pieces of `piece` bytes (more for a longer line)
// until the first entry line of `key` (as FindEntryLine matches it), and sets `value` to
// that line's trimmed value; false when no line has the key. Reads no further than that
// line and holds no more than a piece and one line, for a reader that needs one key of
// the file once.
bool ScanForEntry(ReadableFile& file, std::string_view key, std::string& value, size_t piece = 16384);

}  // namespace vek::data
