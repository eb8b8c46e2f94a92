#pragma once

#include <thread>

namespace vek::window::qt {

// Reads the system's font configuration on a second thread. The first widget that shows
// text otherwise spends several milliseconds there before anything else can go on;
// started first thing, the reading runs beside the toolkit's start and the board's load.
class FontWarmUp {
 public:
  FontWarmUp();
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  // Returns once the font configuration is read.
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace vek::window::qt
