#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Kemptor, the repair program of the STATUS databank: started by the size guard of the
// status registry when the databank has grown too big, it rewrites the databank smaller
// and reports through its own running record when it has finished.
namespace vek::cluster {

struct StatusShrink {
  std::string text;  // the new content, every line ended by CR LF
  // Applications whose records were dropped, oldest login first, named as their
  // running record spells them.
  std::vector<std::string> dropped_applications;
};

// Compacts the text of a STATUS databank. First, always: blank lines go, keys and values
// lose their filler spaces, and of a repeated key only the line that Query reads (the
// first) stays; a key whose first line has an empty value is absent and goes entirely.
// Lines without "=" are kept as they are. Then, while the text is still larger than
// `limit` bytes, the records of one application that is not running are dropped at a
// time, oldest login first. An application is a name N with a record "N running"; its
// records are the keys that begin with N and a blank. "Local ID", "Pulse" and every
// record of a running application are never dropped.
StatusShrink ShrinkStatusText(std::string_view content, int64_t limit);

struct RepairResult {
  std::string status_path;
  std::string local_id;
  int64_t size_before = 0;  // bytes, once Kemptor has registered itself
  int64_t size_after = 0;
  std::vector<std::string> dropped_applications;
};

// The repair run: registers "Kemptor" (its running record reads "Yes"), shrinks the
// STATUS databank with one safe rewrite, and unregisters again ("No"), also when the
// rewrite failed (the error then passes on). The waiting guard resumes on that "No".
// The STATUS databank is located without the size guard: Kemptor must not start itself.
RepairResult RepairStatus();

// Records Kemptor in the STATUS databank so that the size guard can start it: its path
// record names this executable, and its running record reads "No". Located without the
// size guard, like the repair.
void InstallKemptor();

// One line for the log and the terminal that says what a repair did.
std::string DescribeRepair(const RepairResult& result);

}  // namespace vek::cluster
