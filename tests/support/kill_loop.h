#pragma once

// Runs a piece of work in child processes that are killed with SIGKILL at random
// moments, as a crash would stop them, until one run finishes by itself.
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
// of up to `max_pause_us` microseconds, until a run finishes before its kill (or
// `max_runs` runs were made). Returns the number of runs killed. The pauses come from
// `seed` alone, and a failure names it, so that a failing series of pauses can be run again. The ceiling of the pause
// grows by a fiftieth with each run, so that on a slow machine (or under a sanitizer)
// the work still gets to finish while the first runs keep the kills dense.
inline int RunKillingAtRandom(const std::function<void()>& work, uint32_t seed, int max_pause_us,
                              int max_runs = 2000) {
  SCOPED_TRACE("kill pauses drawn from seed " + std::to_string(seed));
  std::mt19937 random(seed);
  double ceiling_us = max_pause_us;
  int kills = 0;
  for (int run = 0; run < max_runs; ++run) {
    const pid_t child = StartChild(work);
    std::uniform_int_distribution<int> pause(0, static_cast<int>(ceiling_us));
    ceiling_us = std::min(ceiling_us * 1.02, 60e6);
    ::usleep(static_cast<useconds_t>(pause(random)));
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
      return kills;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
      ++kills;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
      return kills;
    }
  }
  ADD_FAILURE() << "the work never finished in " << max_runs << " runs";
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
