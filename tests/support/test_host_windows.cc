#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <stdexcept>
#include <string>

#include "tests/support/test_host.h"

namespace vek::testing {
namespace {

constexpr UINT kCodePage = 1252;

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = ::MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(kCodePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(kCodePage, 0, wide.data(), size, &text[0], length, nullptr, nullptr);
  return text;
}

}  // namespace

std::string ProcessVariable(const std::string& name) {
  wchar_t buffer[32768];
  const DWORD length = ::GetEnvironmentVariableW(Wide(name).c_str(), buffer, 32768);
  return length == 0 || length >= 32768 ? "" : Narrow(std::wstring(buffer, length));
}

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

// Sets variables for the programs started meanwhile and restores them afterwards.
class ScopedVariables {
 public:
  explicit ScopedVariables(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& [name, value] : variables) {
      saved_.push_back({name, ProcessVariable(name)});
      SetProcessVariable(name, value);
    }
  }
  ~ScopedVariables() {
    for (const auto& [name, value] : saved_) {
      if (value.empty()) {
        UnsetProcessVariable(name);
      } else {
        SetProcessVariable(name, value);
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

HANDLE Start(const std::string& program, const std::string& command_line, STARTUPINFOW& startup, BOOL inherit) {
  std::wstring line = Wide(command_line);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(Wide(program).c_str(), &line[0], nullptr, nullptr, inherit, 0, nullptr, nullptr, &startup,
                        &started)) {
    return nullptr;
  }
  ::CloseHandle(started.hThread);
  return started.hProcess;
}

HANDLE OpenInheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string MakeTemporaryFolder() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  const std::string folder = Narrow(std::wstring(base, length));
  for (unsigned attempt = 0;; ++attempt) {
    const std::string candidate = folder + "vek-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(::GetTickCount64() % 1000000) + "-" + std::to_string(attempt);
    if (::CreateDirectoryW(Wide(candidate).c_str(), nullptr)) return candidate;
  }
}

void SetProcessVariable(const std::string& name, const std::string& value) {
  ::SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

void UnsetProcessVariable(const std::string& name) { ::SetEnvironmentVariableW(Wide(name).c_str(), nullptr); }

std::string TestProgramPath() {
  wchar_t buffer[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, 32768);
  return Narrow(std::wstring(buffer, length));
}

std::string ProgramFileName(const std::string& name) { return name + ".exe"; }

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
               const std::string& output, const std::string& error, int timeout_seconds,
               const std::vector<std::pair<std::string, std::string>>& variables) {
  std::string command_line = Quoted(program);
  for (const auto& argument : arguments) command_line += " " + Quoted(argument);
  HANDLE in = OpenInheritable(input, GENERIC_READ, OPEN_EXISTING);
  HANDLE out = OpenInheritable(output, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = OpenInheritable(error, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  HANDLE process;
  {
    ScopedVariables scoped(variables);
    process = Start(program, command_line, startup, TRUE);
  }
  ::CloseHandle(in);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (process == nullptr) return 127;
  int status = -1;
  if (::WaitForSingleObject(process, static_cast<DWORD>(timeout_seconds) * 1000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    status = static_cast<int>(code);
  } else {
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, INFINITE);
  }
  ::CloseHandle(process);
  return status;
}

void EndProcessNow(int status) {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) ::Sleep(INFINITE);
}

struct ChildProcess::Host {
  HANDLE process;
};

ChildProcess::ChildProcess(const std::string& role, const std::vector<std::string>& arguments)
    : host_(new Host{nullptr}) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  StartedProgramsRunRole scoped(role, arguments);
  const std::string program = TestProgramPath();
  host_->process = Start(program, Quoted(program), startup, FALSE);
  if (host_->process == nullptr) {
    ended_ = true;
    status_ = 127;
  }
}

ChildProcess::~ChildProcess() {
  if (!ended_) {
    ::TerminateProcess(host_->process, 1);
    Wait();
  }
  if (host_->process != nullptr) ::CloseHandle(host_->process);
  delete host_;
}

int ChildProcess::Wait() {
  if (ended_) return status_;
  ::WaitForSingleObject(host_->process, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(host_->process, &code);
  ended_ = true;
  status_ = static_cast<int>(code);
  return status_;
}

bool ChildProcess::Ended(int& status) {
  if (!ended_) {
    if (::WaitForSingleObject(host_->process, 0) != WAIT_OBJECT_0) return false;
    Wait();
  }
  status = status_;
  return true;
}

}  // namespace vek::testing

namespace vek::testing {
namespace {

// 100 ns intervals between 1601-01-01 (Windows file times) and 1970-01-01.
constexpr int64_t kEpochDifference = 116444736000000000LL;

}  // namespace

bool FileIdentity(const std::string& host_path, uint64_t* device, uint64_t* number, int64_t* size) {
  HANDLE file = ::CreateFileW(Wide(host_path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  if (!known) return false;
  *device = info.dwVolumeSerialNumber;
  *number = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  *size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return true;
}

int64_t ModifiedTime(const std::string& host_path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(Wide(host_path).c_str(), GetFileExInfoStandard, &data)) return -1;
  const int64_t ticks = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
  return (ticks - kEpochDifference) * 100;
}

void SetModifiedTime(const std::string& host_path, int64_t epoch_nanoseconds) {
  HANDLE file = ::CreateFileW(Wide(host_path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const int64_t ticks = epoch_nanoseconds / 100 + kEpochDifference;
  FILETIME when{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const bool set = file != INVALID_HANDLE_VALUE && ::SetFileTime(file, nullptr, &when, &when);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  if (!set) throw std::runtime_error("cannot set the time of " + host_path);
}

}  // namespace vek::testing

namespace vek::testing {

void MakeExecutable(const std::string&) {}
void MakeReadOnly(const std::string& host_path) {
  ::SetFileAttributesW(Wide(host_path).c_str(), FILE_ATTRIBUTE_READONLY);
}
bool PermissionsBind() { return true; }

}  // namespace vek::testing
