#pragma once

// A test host: the real file system inside a fresh temporary folder (every drive letter
// maps into it, through the VEK_DRIVE_X variables of this process), with a fake clock, fake environment variables, a fake program
// folder and a desktop that records what it was asked to do.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/env.h"

namespace vek::testing {

class RecordingDesktop : public DesktopHooks {
 public:
  void ShowWarning(const std::string& title, const std::string& text) override {
    warnings.push_back({title, text});
    if (on_warning) on_warning();
  }
  void Beep() override { ++beeps; }
  void HandlePendingEvents() override {
    ++event_rounds;
    if (on_events) on_events();
  }

  std::vector<std::pair<std::string, std::string>> warnings;
  int beeps = 0;
  int event_rounds = 0;
  std::function<void()> on_warning;
  std::function<void()> on_events;
};

class TestEnv : public EnvWrapper {
 public:
  TestEnv();
  // In a child process of a test: the drives of the test that started it, left in place
  // at the end.
  enum InheritedDrives { kInheritedDrives };
  explicit TestEnv(InheritedDrives);
  ~TestEnv() override;

  // Host folder that holds every drive (drive X: is root()/X).
  const std::string& root() const { return root_; }
  // Host path of a system path, for checks that bypass the Env.
  std::string Host(const std::string& system_path) { return HostPath(system_path); }

  // Whole-file helpers working on system paths.
  void WriteFile(const std::string& system_path, const std::string& bytes);
  std::string ReadFile(const std::string& system_path);
  bool Exists(const std::string& system_path) { return FileExists(system_path); }

  // The fake clock. Sleeping advances it; `Advance` moves it by hand.
  void SetNow(const LocalDateTime& when) { now_ = when; }
  void Advance(double seconds);
  // Each Timer() reading first advances the clock by this many seconds.
  double advance_per_timer_read = 0.0;
  // Each SteadyNanoseconds() reading first advances the clock by this many seconds.
  double advance_per_steady_read = 0.0;

  void SetVariable(const std::string& name, const std::string& value) { variables_[name] = value; }
  void SetProgramFolder(const std::string& folder) { program_folder_ = folder; }
  void SetExecutableBaseName(const std::string& name) { executable_ = name; }
  // The system's temporary folder; none ("") unless a test sets one.
  void SetSystemTemporaryFolder(const std::string& folder) { system_temporary_ = folder; }

  std::vector<std::pair<std::string, int>> started;  // programs "started" when faked
  bool fake_process_start = true;

  RecordingDesktop desktop;

  std::string GetVariable(const std::string& name) override;
  std::string ProgramFolder() override { return program_folder_; }
  std::string ExecutableBaseName() override { return executable_; }
  std::string SystemTemporaryFolder() override { return system_temporary_; }
  LocalDateTime Now() override { return now_; }
  float Timer() override;
  // The fake clock's steady reading: it moves only as the fake clock is advanced.
  int64_t SteadyNanoseconds() override;
  void SleepMilliseconds(int milliseconds) override { Advance(milliseconds / 1000.0); }
  void StartProcess(const std::string& command_line, int show_state) override;
  DesktopHooks& Desktop() override { return desktop; }
  // A fake watch that needs no time: it tells of a change when the file's status
  // differs from what it was when its last wait returned, and otherwise moves the fake
  // clock on by the whole wait. With polling asked for (PollOnly), a fake polling watch
  // that moves the clock on and always says "look".
  std::unique_ptr<FileWatch> WatchFile(const std::string& path) override;
  // Runs at the start of every wait of a fake watch: a test makes its changes "while the
  // owner waits" here.
  std::function<void()> on_watch_wait;
  // Gives the host's own watches instead (for an event loop that waits on them).
  bool host_watches = false;

 private:
  void Start();

  std::string root_;
  bool owns_root_ = true;
  std::string saved_drive_variables_[26];
  bool had_drive_variables_[26] = {};
  LocalDateTime now_;
  int64_t steady_ns_ = 0;
  std::map<std::string, std::string> variables_;
  std::string program_folder_;
  std::string executable_ = "brevant";
  std::string system_temporary_;
};

}  // namespace vek::testing
