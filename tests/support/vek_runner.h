#pragma once

// Runs a copy of the built `vek` tool placed in the test host's program folder (C:\PROG),
// so whatever it writes beside itself (logs) stays inside the test host. It runs with
// "VEK" naming C:\TEMP and the locale "C" (bytes pass unconverted) unless a test chooses
// another; the drive variables of the host carry over.
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_env.h"

namespace vek::testing {

struct VekRun {
  int status = -1;  // exit status; -1 when the program did not end in time
  std::string out;
  std::string err;
};

class VekRunner {
 public:
  explicit VekRunner(TestEnv& env);
  // Runs a copy of another built program (a host path) the same way.
  VekRunner(TestEnv& env, const std::string& program);

  // Host path of the copy.
  const std::string& binary() const { return binary_; }

  // The locale (LC_ALL) of the runs that follow.
  void SetLocale(const std::string& locale) { locale_ = locale; }
  // A further environment variable of the runs that follow ("" leaves it empty).
  void SetVariable(const std::string& name, const std::string& value) { variables_.emplace_back(name, value); }

  // Output goes through files, since programs that vek starts may outlive it.
  VekRun Run(const std::vector<std::string>& arguments, const std::string& input = "",
             int timeout_seconds = 30);

 private:
  TestEnv& env_;
  std::string binary_;
  std::string locale_ = "C";
  std::vector<std::pair<std::string, std::string>> variables_;
};

}  // namespace vek::testing
