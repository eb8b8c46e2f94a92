#pragma once

// STATUS log texts (without their date and time) that several layers' tests expect when
// the size guard finds the STATUS databank C:\TEMP\STATUS too big and runs the repair
// program Kemptor.
#include <cstdint>
#include <string>
#include <vector>

namespace vek::testing {

// From the first operation's location of the databank to the start of the repair program.
inline std::vector<std::string> GuardStartsRepairLines(int64_t size, const std::string& repair_path) {
  return {
      "Located STATUS databank in [C:\\TEMP\\STATUS]",
      "Determined if [Kemptor] is installed as [True]",
      "Databank size [" + std::to_string(size) + "]",
      "Problem. Starting Kemptor program.",
      "Supposed to make sure [Kemptor] is running...",
      "Determined if [Kemptor] is installed as [True]",
      "Determined if [Kemptor] is running as [False]",
      " App found not to be running",
      "Running application [Kemptor] (path is [" + repair_path + "]) in state [6]",
  };
}

// The check that finds the repair program stopped, and the look-up of the local ID that
// the guard held up.
inline std::vector<std::string> GuardEndsWaitLines(const std::string& local_id) {
  return {
      "Waiting...",
      "Determined if [Kemptor] is running as [False]",
      "Kemptor program finnished.",
      "",
      "Retrieved local ID as [" + local_id + "]",
  };
}

}  // namespace vek::testing
