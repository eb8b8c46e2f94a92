#pragma once

#include <string>

// The STATUS module's activity log, "STATUS.log" in the program folder.
namespace vek::status {

// Deletes the log, or with `keep_previous` keeps it as "STATUS.log.x" (replacing an
// older copy), then turns StatusLogOn on. A log that cannot be started or written is
// reported on standard error, once per process; the operations go on.
void StartStatusLog(bool keep_previous);

// One log line with `text`, written only while StatusLogOn is on. Never throws.
void WriteStatusLog(const std::string& text);

}  // namespace vek::status
