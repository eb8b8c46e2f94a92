#pragma once

#include <exception>
#include <string>

// The databank layer's own log, "Database_IO.log" in the program folder.
namespace vek::data {

// Appends one line (date, time, fraction, "| ", text) whatever IOLogOn holds; callers
// test IOLogOn. Never throws: a log that cannot be written never stops the operation it
// describes; the first such failure of the process is reported on standard error.
void WriteIOLog(const std::string& text);

// Records a failure that does not change an operation's outcome (a cleanup after the
// change is durable, or after a failure that is being reported): a log line when the
// I/O log is on, and a report on standard error, once per process for each `what`.
void LogSideFailure(const std::string& what, const std::exception& error);

// Deletes the log, or with keep_previous renames it to "Database_IO.log.x" (replacing
// an older one), and turns IOLogOn on; a log that cannot be started is reported as a
// failed write is, and the operations go on.
void StartIOLog(bool keep_previous);

}  // namespace vek::data
