#pragma once

// Runs a piece of work in child processes that are killed with SIGKILL at random
// moments, as a crash would stop them, until one run finishes by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <random>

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
// `max_runs` runs were made). Returns the number of runs killed. The ceiling of the pause
// grows by a fiftieth with each run, so that on a slow machine (or under a sanitizer)
// the work still gets to finish while the first runs keep the kills dense.
inline int RunKillingAtRandom(const std::function<void()>& work, std::mt19937& random, int max_pause_us,
                              int max_runs = 2000) {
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

}  // namespace vek::testing
