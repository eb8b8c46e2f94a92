#include "platform/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>

namespace vek {
namespace {

std::string Compose(ErrorKind kind, const std::string& path, const std::string& host_path,
                    const std::string& detail) {
  std::string message = ErrorKindName(kind);
  if (!path.empty()) message += ": " + path;
  if (!host_path.empty() && host_path != path) message += " (" + host_path + ")";
  if (!detail.empty()) message += " (" + detail + ")";
  return message;
}

}  // namespace

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kFileNotFound: return "file not found";
    case ErrorKind::kPathNotFound: return "path not found";
    case ErrorKind::kPermissionDenied: return "permission denied";
    case ErrorKind::kInvalidArgument: return "invalid argument";
    case ErrorKind::kOverflow: return "overflow";
    case ErrorKind::kIndexOutOfRange: return "index out of range";
    case ErrorKind::kFileInUse: return "file in use";
    case ErrorKind::kIoError: return "input/output error";
    case ErrorKind::kCannotStart: return "cannot start program";
  }
  return "error";
}

VekError::VekError(ErrorKind kind, std::string path, const std::string& detail, std::string host_path)
    : std::runtime_error(Compose(kind, path, host_path, detail)),
      kind_(kind),
      path_(std::move(path)),
      host_path_(std::move(host_path)),
      detail_(detail) {}

VekError ErrorAbout(const VekError& error, const std::string& path, const std::string& host_path,
                    const std::string& step) {
  if (error.path() == path) return error;
  std::string detail = step + " [" + error.path();
  if (!error.host_path().empty() && error.host_path() != error.path()) detail += " at " + error.host_path();
  detail += "]";
  if (!error.detail().empty()) detail += ": " + error.detail();
  return VekError(error.kind(), path, detail, host_path);
}

VekError ErrorFromErrno(int error_number, const std::string& path, const std::string& action,
                        const std::string& host_path) {
  ErrorKind kind = ErrorKind::kIoError;
  switch (error_number) {
    case ENOENT: kind = ErrorKind::kFileNotFound; break;
    case ENOTDIR: kind = ErrorKind::kPathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP: kind = ErrorKind::kPermissionDenied; break;  // ELOOP: a link where none is followed
    case EBUSY:
    case ETXTBSY: kind = ErrorKind::kFileInUse; break;
    case EINVAL:
    case ENAMETOOLONG:
    case EISDIR: kind = ErrorKind::kInvalidArgument; break;
    default: break;
  }
  return VekError(kind, path, action + ": " + std::strerror(error_number), host_path);
}

void ReportFailure(const std::string& program, std::exception_ptr failure) {
  std::string message;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    message = "unknown failure";
  }
  WriteToStandardError(program + ": " + message + "\n");
}

int RunMain(const std::string& program, const std::function<int()>& body) {
  try {
    return body();
  } catch (...) {
    ReportFailure(program, std::current_exception());
    return 1;
  }
}

int FinishStandardOutput(const std::string& program, int status) {
  errno = 0;
  std::cout.flush();
  const bool failed = !std::cout;
  if (std::fflush(stdout) == 0 && !failed && std::ferror(stdout) == 0) return status;
  const int reason = errno;
  WriteToStandardError(program + ": write error" + (reason != 0 ? std::string(": ") + std::strerror(reason) : "") +
                       "\n");
  return status == 0 ? 1 : status;
}

void ReportOnce(const std::string& topic, const std::string& message) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!reported.insert(topic).second) return;
  }
  WriteToStandardError(message + "\n");
}

void WriteToStandardError(const std::string& text) {
  // Never destroyed: a message may come while the program's static objects go away.
  static std::mutex& mutex = *new std::mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::cerr << text << std::flush;
}

}  // namespace vek
