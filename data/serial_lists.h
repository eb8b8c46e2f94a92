#pragma once

#include <cstdint>
#include <string>

// Serial lists: an ordered list of values kept in one databank under the keys base key
// + 1, base key + 2, ... A serial is used while the Query of its key is not blank; the
// list runs from 1 up to the serial before the first free one.
namespace vek::data {

// The first free serial of the list (1 for a missing databank). Answers from the serial
// cache while the databank is unchanged; otherwise probes with Query from 1 upward.
int32_t NextSerial(const std::string& name, const std::string& base_key);

// Stores `value` under the first free serial. Never overwrites a used serial: the next
// free serial it caches is verified, so a list with a gap after the new serial is safe.
// A value that is blank after trimming spaces stores nothing and leaves the cache alone.
// A base key holding "=", CR or LF, or a value holding CR or LF, fails with an
// invalid-argument error before anything is written.
void AppendSerial(const std::string& name, const std::string& base_key, const std::string& value);

// Replaces every line of the key (base key trimmed + number) by one line appended at the
// end: key, "=" and the value exactly as passed. Refuses keys and values as AppendSerial.
void SimpleAddSerial(const std::string& name, const std::string& base_key, const std::string& value,
                     int32_t number);

// The trimmed key of the last line whose value equals `value` (trimmed, any letter case)
// and whose key contains the base key (trimmed, any letter case); "" when none does.
std::string FindSerial(const std::string& name, const std::string& base_key, const std::string& value);

// The number after the base key in FindSerial's key; 0 when there is none.
int32_t FindSerialNumber(const std::string& name, const std::string& base_key,
                         const std::string& value);

// Removes the value from the list and keeps the list dense: the last serial's value moves
// into the serial that held it and the last serial goes. A value the list does not hold
// changes nothing.
void RemoveSerialValue(const std::string& name, const std::string& base_key, const std::string& value);

// Rewrites the databank without every entry whose trimmed key contains the trimmed base
// key (any letter case); other lines stay in their order.
void RemoveAllSerials(const std::string& name, const std::string& base_key);

}  // namespace vek::data
