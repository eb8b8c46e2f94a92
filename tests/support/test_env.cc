#include "tests/support/test_env.h"

#include <cmath>
#include <filesystem>

#include "tests/support/test_host.h"

namespace vek::testing {

namespace {

std::string DriveVariable(int index) { return std::string("VEK_DRIVE_") + static_cast<char>('A' + index); }

}  // namespace

TestEnv::TestEnv() : EnvWrapper(HostEnv()) {
  root_ = MakeTemporaryFolder();
  for (int i = 0; i < 26; ++i) {
    const std::string name = DriveVariable(i);
    saved_drive_variables_[i] = HostEnv().GetVariable(name);
    had_drive_variables_[i] = !saved_drive_variables_[i].empty();
    SetProcessVariable(name, root_ + "/" + static_cast<char>('A' + i));
  }
  std::filesystem::create_directories(root_ + "/C");
  std::filesystem::create_directories(root_ + "/C/PROG");
  std::filesystem::create_directories(root_ + "/C/TEMP");
  Start();
}

TestEnv::TestEnv(InheritedDrives) : EnvWrapper(HostEnv()), owns_root_(false) {
  root_ = HostEnv().GetVariable(DriveVariable(0));
  root_.erase(root_.size() - 2);
  Start();
}

void TestEnv::Start() {
  program_folder_ = "C:\\PROG";
  now_.year = 2003;
  now_.month = 7;
  now_.day = 5;
  now_.hour = 14;
  now_.minute = 23;
  now_.second = 45;
}

TestEnv::~TestEnv() {
  if (!owns_root_) return;
  for (int i = 0; i < 26; ++i) {
    if (had_drive_variables_[i]) {
      SetProcessVariable(DriveVariable(i), saved_drive_variables_[i]);
    } else {
      UnsetProcessVariable(DriveVariable(i));
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void TestEnv::WriteFile(const std::string& system_path, const std::string& bytes) {
  const std::string host = HostPath(system_path);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TestEnv::ReadFile(const std::string& system_path) {
  std::ifstream in(HostPath(system_path), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void TestEnv::Advance(double seconds) {
  steady_ns_ += std::llround(seconds * 1e9);
  double total = now_.SecondsSinceMidnight() + seconds;
  while (total >= 86400.0) total -= 86400.0;  // the date is left alone
  const double whole = std::floor(total);
  const int64_t whole_seconds = static_cast<int64_t>(whole);
  now_.hour = static_cast<int>(whole_seconds / 3600);
  now_.minute = static_cast<int>(whole_seconds / 60 % 60);
  now_.second = static_cast<int>(whole_seconds % 60);
  now_.nanosecond = static_cast<int64_t>(std::llround((total - whole) * 1e9));
  if (now_.nanosecond >= 1000000000) now_.nanosecond = 999999999;
}

namespace {

class FakeWatch : public FileWatch {
 public:
  FakeWatch(TestEnv& env, std::string path, bool notifies)
      : env_(env), path_(std::move(path)), notifies_(notifies), seen_(env_.Stat(path_)) {}
  bool Wait(int milliseconds) override {
    if (env_.on_watch_wait) env_.on_watch_wait();
    if (!notifies_) {
      env_.Advance(milliseconds / 1000.0);
      return true;
    }
    const FileStatus now = env_.Stat(path_);
    if (now.exists != seen_.exists || now.size != seen_.size || now.modified_ns != seen_.modified_ns ||
        now.inode != seen_.inode) {
      seen_ = now;
      return true;
    }
    env_.Advance(milliseconds / 1000.0);
    return false;
  }
  bool notifies() const override { return notifies_; }

 private:
  TestEnv& env_;
  std::string path_;
  bool notifies_;
  FileStatus seen_;
};

}  // namespace

std::unique_ptr<FileWatch> TestEnv::WatchFile(const std::string& path) {
  if (host_watches) return EnvWrapper::WatchFile(path);
  return std::make_unique<FakeWatch>(*this, path, !PollOnly());
}

int64_t TestEnv::SteadyNanoseconds() {
  if (advance_per_steady_read != 0.0) Advance(advance_per_steady_read);
  return steady_ns_;
}

float TestEnv::Timer() {
  if (advance_per_timer_read != 0.0) Advance(advance_per_timer_read);
  return static_cast<float>(now_.SecondsSinceMidnight());
}

std::string TestEnv::GetVariable(const std::string& name) {
  auto found = variables_.find(name);
  return found == variables_.end() ? "" : found->second;
}

void TestEnv::StartProcess(const std::string& command_line, int show_state) {
  if (!fake_process_start) {
    target().StartProcess(command_line, show_state);
    return;
  }
  started.emplace_back(command_line, show_state);
}

}  // namespace vek::testing
