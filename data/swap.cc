#include "data/swap.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "data/io_log.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/text.h"

namespace vek::data {
namespace {

constexpr int kPollMilliseconds = 5;
constexpr float kTimeoutSeconds = 7;
// How long a swap file that a live rewrite holds may stay in the way before the wait
// fails: a rewrite that slow has stopped making progress. Timed by the steady clock, so
// that neither slow polls nor the clock's turn at midnight can stretch or cut it.
constexpr int kHeldTimeoutSeconds = 120;
constexpr int64_t kHeldTimeoutNanoseconds = int64_t{kHeldTimeoutSeconds} * 1000000000;
// Whether the swap file is held is asked at the first poll and then every half second,
// not at every poll: a lock try opens two files.
constexpr int kPollsPerHeldCheck = 500 / kPollMilliseconds;

size_t LastSeparator(const std::string& text) { return text.find_last_of("\\/"); }

std::string FolderPart(const std::string& name) {
  if (name == "C:\\FileLoc") return "Root";
  const size_t cut = LastSeparator(name);
  if (cut == std::string::npos) return "Root";
  std::string folder = name.substr(0, cut);
  const size_t inner = LastSeparator(folder);
  if (inner != std::string::npos) folder.erase(0, inner + 1);
  // A drive root: the letter alone, since ":" cannot stand in a file name.
  if (folder.size() == 2 && folder[1] == ':') folder.erase(1);
  return folder.empty() ? "Root" : folder;
}

// Deletes a leftover swap file; one that another waiter removed first is gone as well.
void RemoveLeftover(Env& env, const std::string& swap) {
  try {
    env.DeleteFile(swap);
  } catch (const VekError& error) {
    if (error.kind() != ErrorKind::kFileNotFound) throw;
  }
}

// Moves a leftover swap file to a name of its own beside it (the swap name followed by
// the time and a number) and returns that name.
std::string KeepLeftover(Env& env, const std::string& swap) {
  const LocalDateTime now = env.Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d%02d%02d%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  for (int number = 1;; ++number) {
    const std::string kept = swap + stamp + "-" + std::to_string(number);
    if (env.Stat(kept).exists) continue;
    try {
      env.RenameFile(swap, kept);
    } catch (const VekError& error) {
      if (error.kind() == ErrorKind::kFileNotFound) return "";  // another waiter took it
      throw;
    }
    return kept;
  }
}

// Is a swap file in the way at `swap`? What is there and is not an ordinary file (a link,
// a folder, a FIFO) is no rewrite's swap file: no rewrite will ever remove it, so waiting
// for it would never end. That fails at once.
bool SwapFileInTheWay(Env& env, const std::string& swap) {
  const FileStatus status = env.Stat(swap);
  if (status.exists && (status.link || !status.regular)) {
    throw VekError(ErrorKind::kPermissionDenied, swap,
                   "something other than a swap file is there (a link, a folder or a special file); "
                   "no rewrite of its databank can run until it is removed",
                   env.HostPath(swap));
  }
  return status.IsOrdinaryFile();
}

}  // namespace

std::string SwapPath(const std::string& name) {
  return DataModule().DatabankTempDir + "\\DSP." + FolderPart(name) + "." + CurrentEnv().ListedName(name) +
         ".TMP";
}

std::string AllocateSwap(const std::string& name) {
  DataState& state = DataModule();
  Env& env = CurrentEnv();
  const std::string swap = SwapPath(name);
  bool conflict = false;
  float conflict_start = 0;
  int32_t last_waiting_line = 0;
  int polls = 0;
  int held_polls = 0;
  int64_t held_since = 0;
  while (SwapFileInTheWay(env, swap)) {
    // The wait is timed from this call's first conflict, also when an earlier call
    // met the same path.
    if (!conflict) {
      conflict_start = env.Timer();
      conflict = true;
    }
    state.LastSwapConflict = swap;
    if (std::fabs(env.Timer() - static_cast<float>(last_waiting_line)) > 1) {
      if (state.IOLogOn) WriteIOLog("!!! Swap conflict [" + swap + "] Waiting...");
      last_waiting_line = RoundHalfEvenToInt32(env.Timer());
    }
    // Every rewrite holds its swap file from its creation on, so one that nobody holds
    // was left by a rewrite that stopped: no wait can end it, and it is taken at once.
    std::unique_ptr<FileLock> unheld;
    if (polls++ % kPollsPerHeldCheck == 0) unheld = env.TryLockFile(swap);
    const bool timed_out = std::fabs(conflict_start - env.Timer()) > kTimeoutSeconds;
    if (timed_out && unheld == nullptr) {
      // A rewrite in another process holds it: under way, not left over.
      if (held_polls++ == 0) held_since = env.SteadyNanoseconds();
      if (env.SteadyNanoseconds() - held_since > kHeldTimeoutNanoseconds) {
        throw VekError(ErrorKind::kFileInUse, swap, "a rewrite in another process has held it for over " +
                                                        std::to_string(kHeldTimeoutSeconds) + " seconds");
      }
    } else if (unheld != nullptr) {
      // Left over by a rewrite that stopped. Rewrites replace the databank in one
      // rename, so the swap file holds a copy unless the databank is gone. Databanks of
      // this name in other folders share the swap path, so a copy whose databank is gone
      // may be any of theirs: it is kept aside, never made the caller's databank.
      const std::string path = ResolveDatabankPath(name);
      std::string kept;
      if (path.empty() || env.FileExists(path) || IsFolderPath(path)) {
        RemoveLeftover(env, swap);
      } else {
        kept = KeepLeftover(env, swap);
      }
      WriteIOLog("!!! Swap conflict [" + swap + "] TIMEOUT. File removed.");
      if (!kept.empty()) {
        const std::string text =
            "!!! Swap conflict [" + swap + "] its databank is missing: content kept as [" + kept + "]";
        WriteIOLog(text);
        ReportOnce(kept, text);
      }
      // A swap file found after this one is timed and tested afresh.
      conflict = false;
      polls = 0;
      continue;
    }
    env.SleepMilliseconds(kPollMilliseconds);
  }
  if (state.IOLogOn) WriteIOLog("Database [" + name + "] ==>> allocated swap [" + swap + "]");
  return swap;
}

}  // namespace vek::data
