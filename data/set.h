#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace vek::data {

// Writes `value` under `key` in the databank, or removes the key when the value is
// blank. Appends a line for a key the file lacks; overwrites the old value in place
// when the new one fits in its bytes (a shorter value is filled up with spaces: this
// overload changes `*value` the same way); otherwise rewrites the databank without the key's lines and
// appends the new line (the standard method). Writes nothing when the write cache or
// the file shows the value already recorded (letter case aside). A blank name or key,
// or a path naming a folder, does nothing. A key holding "=", CR or LF, or a value
// holding CR or LF, fails with invalid-argument and nothing is written.
void Set(const std::string& name, const std::string& key, std::string* value);
// The same for a value the caller keeps unchanged.
void Set(const std::string& name, const std::string& key, const std::string& value);

// Appends the line of a key that the databank lacks, as Set does (creating a missing
// databank, with Set's caches and log), when `still_free` agrees. It is asked under the
// databank's lock with the content and status the append meets, so that for every
// process the check and the append are one step. Writes nothing and returns false when
// the key has a line there or `still_free` refuses; true otherwise, also where Set does
// nothing (a blank name or key). Refuses keys and values as Set does.
using ContentCheck = std::function<bool(std::string_view content, const FileStatus& status)>;
bool SetNewKey(const std::string& name, const std::string& key, const std::string& value,
               const ContentCheck& still_free);

// Appends one line to the databank at `path` under its lock (creating the file when it
// is missing), first ending a last line that lacks its line end so the new line stays
// separate; keeps this process's copy of the file in step.
struct AppendedLine {
  FileStatus after;     // the databank's status after the append
  int file_number = 0;  // the number the appending file was opened under
};
AppendedLine AppendDatabankLine(const std::string& path, const std::string& line);

// The standard method's rule for the lines it copies when it rewrites the databank for
// `trimmed_key`: every line of the key goes, and so do blank lines and lines whose
// text after the first "=" is empty or blank. Every other line stays as it is.
bool KeptByStandardMethod(std::string_view line, std::string_view trimmed_key);

// Removes every line of `key` from the databank (Set with the empty value).
void RemoveEntry(const std::string& name, const std::string& key);

}  // namespace vek::data
