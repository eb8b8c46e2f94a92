#pragma once

#include <string>

namespace vek::file {

// The layer's own use log, in the program folder.
inline constexpr char kUseLogName[] = "QFT_use.log";

// Appends one time-stamped line (date, time, fraction, "| ", text) to the log `name`: a
// name without a drive lands in the program folder, and a name without any "." gets
// ".log" added.
void WriteLog(const std::string& name, const std::string& text);

// Appends one line to the layer's use log. Never throws: a log that cannot be written
// never stops the operation it describes; the first such failure of the process is
// reported on standard error.
void WriteUseLog(const std::string& text);

// Resolves `*path` and appends `text` and CR LF. Changes `*path`: the resolved path is
// left in it.
void AppendLine(std::string* path, const std::string& text);

// Keeps the previous use log as "QFT_use.log.x" or deletes it, and turns UseLogOn on; a
// log that cannot be started is reported on standard error and the work goes on.
void StartUseLog(bool keep_previous);

}  // namespace vek::file
