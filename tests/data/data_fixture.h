#pragma once

// The common set-up of the databank tests: a test host installed, a fresh data module
// with C:\TEMP as its temporary folder, and access to the I/O log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/module_state.h"
#include "platform/env.h"
#include "tests/support/test_env.h"

namespace vek::data {

class DataTest : public ::testing::Test {
 protected:
  DataTest() : scoped_(env) {
    ResetDataModule();
    DataModule().DatabankTempDir = "C:\\TEMP";
  }
  ~DataTest() override { ResetDataModule(); }

  // The texts of the I/O log lines (after "| "), in order.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    const std::string log = env.ReadFile("C:\\PROG\\Database_IO.log");
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find("\r\n", start);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(start, end - start);
      const size_t bar = line.find("| ");
      texts.push_back(bar == std::string::npos ? line : line.substr(bar + 2));
      start = end + 2;
    }
    return texts;
  }

  void ClearLog() {
    if (env.Exists("C:\\PROG\\Database_IO.log")) env.DeleteFile("C:\\PROG\\Database_IO.log");
  }

  testing::TestEnv env;

 private:
  ScopedEnv scoped_;
};

}  // namespace vek::data
