#pragma once

#include <cstdint>

// Finding the STATUS databank and guarding its size with the repair program.
namespace vek::status {

// The repair program's application name (its path and running records).
inline constexpr char kRepairApplication[] = "Kemptor";
// The guard acts on a STATUS databank larger than this many bytes.
inline constexpr int64_t kGuardLimit = 30720;
// Below this size the repair is done; a file still this large when the repair program
// has ended is reported and the program goes on with it.
inline constexpr int64_t kResumeLimit = 51200;
// The longest wait for the repair program to end, in checks of a second each.
inline constexpr int kRepairWaitSeconds = 120;
// Window show state for the repair program: minimised, without taking the focus.
inline constexpr int32_t kRepairWindowState = 6;
// Polling waits sleep this long between polls so that they do not burn a core.
inline constexpr int kPollSleepMilliseconds = 5;

enum class SizeGuard { kRun, kSkip };

// Sets StatusPath from the "STATUS" key of C:\FileLoc (writing the default
// DatabankTempDir + "\STATUS" there when the key is empty), then runs the size guard:
// while the repair program is installed and the databank is over kGuardLimit bytes, it
// warns, starts the repair program and blocks until the repair is done. The wait is
// bounded: a repair program that does not start, does not end, or ends leaving the
// databank too large is reported once and the program goes on.
void LocateStatusDatabank();
// The same, with the size guard skipped when `guard` is kSkip.
void LocateStatusDatabank(SizeGuard guard);

// As LocateStatusDatabank, for a program that only reads: a missing "STATUS" location
// gives the databank in the temporary folder without writing that location down.
void LocateStatusDatabankForReading(SizeGuard guard = SizeGuard::kRun);

// Locates the STATUS databank when StatusPath is still empty.
void EnsureStatusLocated(SizeGuard guard = SizeGuard::kRun);

}  // namespace vek::status
