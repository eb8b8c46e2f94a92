#pragma once

// The base of the store's test fixtures: a test host (drive letters in a fresh folder,
// fake clock at 07-05-2003 14:23:45, program folder C:\PROG) installed behind a
// fault-injecting host, the modules the test uses reset before and after it, and the
// verbs a test is written in: write a file, read it back, fail the next step, advance
// the clock, read a log's texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "tests/support/fault_env.h"
#include "tests/support/test_env.h"

namespace vek::testing {

template <typename Host = TestEnv>
class StoreFixture : public ::testing::Test {
 protected:
  // `reset` puts the modules the test uses back to their start; it runs before and
  // after each test, and whenever the test calls ResetModules.
  explicit StoreFixture(std::function<void()> reset) : faults(env), scoped_(faults), reset_(std::move(reset)) {
    ResetModules();
  }
  ~StoreFixture() override { ResetModules(); }

  void ResetModules() {
    if (reset_) reset_();
  }

  void WriteFile(const std::string& path, const std::string& bytes) { env.WriteFile(path, bytes); }
  std::string ReadBack(const std::string& path) { return env.ReadFile(path); }
  // The next file operation of any kind fails with `error`, as the system would.
  void FailNextStep(int error = EIO) {
    faults.ClearFaults();
    faults.FailStep(1, error);
  }
  void AdvanceClock(double seconds) { env.Advance(seconds); }

  // The texts of a log's lines (what follows "| "; a line without it whole), in order.
  std::vector<std::string> LogTextsOf(const std::string& log) {
    std::vector<std::string> texts;
    const std::string bytes = env.ReadFile(log);
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) end = bytes.size();
      const std::string line = bytes.substr(start, end - start);
      const size_t bar = line.find("| ");
      texts.push_back(bar == std::string::npos ? line : line.substr(bar + 2));
      start = end + 2;
    }
    return texts;
  }

  Host env;
  FaultEnv faults;

 private:
  ScopedEnv scoped_;
  std::function<void()> reset_;
};

}  // namespace vek::testing
