#pragma once

// Runs a piece of work in child processes that are killed with SIGKILL at random
// moments, as a crash would stop them, until runs were killed often enough and one
// finished by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vek::testing {

// Starts `work` in a child process. The child ends with status 0 when `work` returns
// and 1 when it throws.
inline pid_t StartChild(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 0;
  try {
    work();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "child failed: %s\n", error.what());
    status = 1;
  } catch (...) {
    status = 1;
  }
  ::_exit(status);
}

// Runs `work` again and again in a child process, killing each run after a random pause
// of up to `max_pause_us` microseconds, until a run finishes before its kill: a series.
// The pauses come from `seed` alone, and a failure names it, so that a failing series of
// pauses can be run again. The ceiling of the pause grows by a fiftieth with each run,
// so that on a slow machine (or under a sanitizer) the work still gets to finish while
// the first runs keep the kills dense.
//
// On a loaded machine this process may wake from its pause only after the work has
// finished, and a series ends with few kills or none. While fewer than `min_kills` runs
// were killed in all, `more_work` gives the work more to do (as a test queues more
// entries) and a new series begins with the ceiling back at its start; a failure is
// added when `max_series` series did not reach `min_kills`, or `max_runs` runs did not
// finish a series. Returns the number of runs killed.
inline int RunKillingAtRandom(const std::function<void()>& work, uint32_t seed, int max_pause_us,
                              const std::function<void()>& more_work, int min_kills = 5, int max_series = 20,
                              int max_runs = 2000) {
  SCOPED_TRACE("kill pauses drawn from seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int kills = 0;
  int run = 0;
  for (int series = 0; series < max_series; ++series) {
    if (series > 0) more_work();
    double ceiling_us = max_pause_us;
    bool finished = false;
    for (; run < max_runs && !finished; ++run) {
      const pid_t child = StartChild(work);
      std::uniform_int_distribution<int> pause(0, static_cast<int>(ceiling_us));
      ceiling_us = std::min(ceiling_us * 1.02, 60e6);
      ::usleep(static_cast<useconds_t>(pause(random)));
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
      }
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        ++kills;
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
        finished = true;
      }
    }
    if (!finished) {
      ADD_FAILURE() << "the work never finished in " << max_runs << " runs";
      return kills;
    }
    if (kills >= min_kills) return kills;
  }
  ADD_FAILURE() << "only " << kills << " runs were killed in " << max_series << " series, fewer than " << min_kills;
  return kills;
}

// What a worker that was killed and started again wrote, copy by copy, against the texts
// it had to write in order (`text_of(0)`, `text_of(1)`, ...): each copy is the next text
// whole, a repeat of the one before, or a torn start of the next one, which a kill leaves
// when the kernel stops the dying process's write at a page boundary. Line ends at the
// end of a copy are not compared.
struct CopyTally {
  int whole = 0;    // texts written whole, in order
  int repeats = 0;  // a text written again right after itself
  int torn = 0;     // a start of the next text, written again whole later
};

inline ::testing::AssertionResult TallyCopies(const std::vector<std::string>& copies,
                                              const std::function<std::string(int)>& text_of, CopyTally* tally) {
  for (std::string copy : copies) {
    while (!copy.empty() && (copy.back() == '\n' || copy.back() == '\r')) copy.pop_back();
    const std::string next = text_of(tally->whole);
    if (copy == next) {
      ++tally->whole;
    } else if (tally->whole > 0 && copy == text_of(tally->whole - 1)) {
      ++tally->repeats;
    } else if (next.compare(0, copy.size(), copy) == 0) {
      ++tally->torn;
    } else {
      return ::testing::AssertionFailure() << "copy \"" << copy << "\" after " << tally->whole
                                           << " whole texts: out of order or lost";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vek::testing
