#pragma once

// The files of a board of one node in a benchmark's drive C:, with an empty incoming
// queue; the thread shown at start is Notes.
#include <filesystem>

#include "bench/bench_support.h"

namespace vek::bench {

inline void WriteBoardFiles(BenchWorld& world) {
  world.WriteFile("C:\\FileLoc",
                  "VEKC Cluster Nodes = C:\\Nodes\r\nVEKC PO Input = C:\\PO.Pof\r\nSTATUS = C:\\STATUS\r\n"
                  "Brevant interface = C:\\Input.Pof\r\nBrevant data = C:\\BrvData\r\n");
  std::filesystem::create_directories(world.Host("C:\\Nodes"));
  world.WriteFile("C:\\STATUS", "Local ID = NODE1\r\n");
  world.WriteFile("C:\\Input.Pof", "");
}

}  // namespace vek::bench
