#pragma once

// A fixture for the STATUS module: a TestEnv with hooks for process start and sleeping,
// every module reset, temporary folders at C:\TEMP, and readers for STATUS.log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/module_state.h"
#include "file/module_state.h"
#include "status/module_state.h"
#include "tests/support/store_fixture.h"
#include "tests/support/test_env.h"

namespace vek::status::testing {

class HookedEnv : public vek::testing::TestEnv {
 public:
  // Sleeping moves the fake clock; a wait that would run away fails instead of hanging.
  void SleepMilliseconds(int milliseconds) override {
    TestEnv::SleepMilliseconds(milliseconds);
    slept_milliseconds += milliseconds;
    if (slept_milliseconds > 600000) throw std::runtime_error("a wait ran for ten fake minutes");
    if (on_sleep) on_sleep();
  }
  void StartProcess(const std::string& command_line, int show_state) override {
    TestEnv::StartProcess(command_line, show_state);
    if (on_start) on_start();
  }

  // A poll that never sleeps would freeze the fake clock; it fails instead of hanging.
  float Timer() override {
    if (++timer_reads > 2000000) throw std::runtime_error("the clock was polled without sleeping");
    return TestEnv::Timer();
  }
  std::string ExecutableBaseName() override {
    if (on_executable_name) on_executable_name();
    return TestEnv::ExecutableBaseName();
  }

  int64_t slept_milliseconds = 0;
  int64_t timer_reads = 0;
  std::function<void()> on_sleep;
  std::function<void()> on_start;
  std::function<void()> on_executable_name;
};

class StatusTest : public vek::testing::StoreFixture<HookedEnv> {
 protected:
  static constexpr char kStatus[] = "C:\\TEMP\\STATUS";
  static constexpr char kLocations[] = "C:\\FileLoc";
  static constexpr char kLog[] = "C:\\PROG\\STATUS.log";

  StatusTest()
      : StoreFixture([] {
          data::ResetDataModule();
          file::ResetFileModule();
          ResetStatusModule();
          data::DataModule().DatabankTempDir = "C:\\TEMP";
          file::FileModule().InterfaceTempDir = "C:\\TEMP";
        }) {}

  // Writes a file as another process would. Each write gets a modification time of its
  // own, so that databank caches never mistake it for an earlier write of equal length.
  void WriteAsOutsider(const std::string& path, const std::string& bytes) {
    env_.WriteFile(path, bytes);
    ++outside_writes_;
    std::filesystem::last_write_time(
        env_.Host(path), std::filesystem::file_time_type::clock::now() +
                             std::chrono::seconds(outside_writes_));
  }
  void WriteStatus(const std::string& bytes) { WriteAsOutsider(kStatus, bytes); }

  // Log texts without their date and time prefix.
  std::vector<std::string> LogTexts() { return LogTextsOf(kLog); }

  struct LogLine {
    double seconds;  // since midnight, from the time and fraction fields
    std::string text;
  };
  std::vector<LogLine> LogLines() {
    std::vector<LogLine> lines;
    const std::string log = env_.ReadFile(kLog);
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find("\r\n", start);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(start, end - start);
      const size_t bar = line.find("| ");
      EXPECT_NE(bar, std::string::npos) << line;
      if (bar != std::string::npos && line.size() >= 19) {
        const double seconds = std::atoi(line.substr(11, 2).c_str()) * 3600.0 +
                               std::atoi(line.substr(14, 2).c_str()) * 60.0 +
                               std::atof(line.substr(17, bar - 17).c_str());
        lines.push_back({seconds, line.substr(bar + 2)});
      }
      start = end + 2;
    }
    return lines;
  }

  HookedEnv& env_ = env;
  int outside_writes_ = 0;
};

}  // namespace vek::status::testing
