#pragma once

#include <cstdint>
#include <string>

namespace vek::data {

// The first n >= 1 for which Query(name, baseKey + n) is empty, asking baseKey + 1,
// baseKey + 2, ... in turn, as NextSerial probes a serial list. The answer, the read
// cache slots filled and an empty serial line removed are exactly those of that run of
// Query calls, which the file serves as one version: it is read at most once instead
// of being looked at once per call. With the I/O log on (each call logs its line) or
// CachingOff, the calls are made one by one.
int32_t ProbeFirstFreeSerial(const std::string& name, const std::string& baseKey);

}  // namespace vek::data
