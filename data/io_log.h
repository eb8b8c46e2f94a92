#pragma once

#include <string>

// The databank layer's own log, "Database_IO.log" in the program folder.
namespace vek::data {

// Appends one line (date, time, fraction, "| ", text) whatever IOLogOn holds; callers
// test IOLogOn.
void WriteIOLog(const std::string& text);

// Deletes the log, or with keepPrevious renames it to "Database_IO.log.x" (replacing
// an older one), and turns IOLogOn on.
void StartIOLog(bool keepPrevious);

}  // namespace vek::data
