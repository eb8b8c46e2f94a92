#pragma once

// What the tests ask of the operating system beyond the Env: temporary folders,
// variables of this process, other programs and child processes. One implementation per
// host (test_host_posix.cc, test_host_windows.cc), so the tests read the same on both.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vek::testing {

// A fresh, empty folder under the system's temporary folder (host path).
std::string MakeTemporaryFolder();
// Sets or removes a variable of this process's environment; started programs inherit it.
void SetProcessVariable(const std::string& name, const std::string& value);
void UnsetProcessVariable(const std::string& name);
// A variable of this process's environment; "" when it is not set.
std::string ProcessVariable(const std::string& name);
// Host path of the running test program.
std::string TestProgramPath();
// The file name that a program built as `name` has on this host ("vek" or "vek.exe").
std::string ProgramFileName(const std::string& name);

// Runs a program with its standard input, output and error on files (host paths) and
// `variables` added to its environment. Returns its exit status, or -1 when it did not
// end within `timeout_seconds` (it is then ended).
int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
               const std::string& output, const std::string& error, int timeout_seconds,
               const std::vector<std::pair<std::string, std::string>>& variables);

// A part of a test that runs in a process of its own, registered by name so that a
// child process can find it: on POSIX the child is a fork, on Windows this test program
// started again. The role gets its arguments and returns the child's exit status; it
// shares nothing with the test but the files and the environment variables.
using ChildRole = int (*)(const std::vector<std::string>& arguments);
bool RegisterChildRole(const char* name, ChildRole role);

// Ends this process at once with `status`, as a crash would: no destructors, no
// flushing, locks and open files released by the system.
[[noreturn]] void EndProcessNow(int status);

class ChildProcess {
 public:
  // Starts the role in a new process. The child holds none of this process's open files.
  ChildProcess(const std::string& role, const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the end; the exit status, or -1 when the child did not exit normally.
  int Wait();
  // Has it ended? Sets `status` when it has.
  bool Ended(int& status);

 private:
  struct Host;
  Host* host_;
  bool ended_ = false;
  int status_ = -1;
};

// In a test program's main: when this process was started as a child, runs its role and
// sets the exit status.
bool RunAsChildWhenAsked(int& status);

// While it lives, a test program started from this process (by the Env's StartProcess,
// say) runs `role` with `arguments` instead of its tests.
class StartedProgramsRunRole {
 public:
  StartedProgramsRunRole(const std::string& role, const std::vector<std::string>& arguments);
  ~StartedProgramsRunRole();
};

// The role registry, shared by the two hosts.
ChildRole FindChildRole(const std::string& name);

}  // namespace vek::testing

namespace vek::testing {

// The last-modified time of the file at a host path, in nanoseconds since the epoch, and
// setting it (to the finest resolution the host keeps: 1 ns on POSIX, 100 ns on Windows).
int64_t ModifiedTime(const std::string& host_path);
// The identity of the file at a host path (device and file number, as the Env's
// FileStatus gives them) and its size; false when no file is there.
bool FileIdentity(const std::string& host_path, uint64_t* device, uint64_t* number, int64_t* size);
void SetModifiedTime(const std::string& host_path, int64_t epoch_nanoseconds);

}  // namespace vek::testing

namespace vek::testing {

// Lets the host start the file as a program (POSIX: the execute bits; Windows: any file).
void MakeExecutable(const std::string& host_path);
// Takes away the permission to write the file (POSIX: mode 0444; Windows: read-only).
void MakeReadOnly(const std::string& host_path);
// Do file permissions bind this process? Not for POSIX's superuser.
bool PermissionsBind();

}  // namespace vek::testing
