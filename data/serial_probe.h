#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vek::data {

// What the last pass over a databank's content learnt about one serial list: the bytes
// it went through, up to the end of the last line known to be complete, and the first
// line of each serial among them. A later pass over content that begins with the same
// bytes (the file was touched, or lines were appended) goes on from there.
struct SerialPassMemo {
  std::string path;
  std::string prefixUpper;  // the probe keys' prefix, upper-cased
  std::string covered;
  // Per serial: the offset of its first line times 2, plus 1 when its value is blank;
  // -1 for none. Serials too large for the vector (see the pass) are in `far`.
  std::vector<int64_t> firstLine;
  std::unordered_map<int32_t, int64_t> far;
};

// The first n >= 1 for which Query(name, baseKey + n) is empty, asking baseKey + 1,
// baseKey + 2, ... in turn, as NextSerial probes a serial list. The answer, the read
// cache slots filled and an empty serial line removed are exactly those of that run of
// Query calls, which the file serves as one version: it is read at most once instead
// of being looked at once per call. With the I/O log on (each call logs its line) or
// CachingOff, the calls are made one by one.
int32_t ProbeFirstFreeSerial(const std::string& name, const std::string& baseKey);

}  // namespace vek::data
