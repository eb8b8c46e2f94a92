#pragma once

#include <stdexcept>
#include <string>

namespace vek {

// The kinds of failure that operations pass to their callers.
enum class ErrorKind {
  kFileNotFound,
  kPathNotFound,
  kPermissionDenied,
  kInvalidArgument,
  kOverflow,
  kIndexOutOfRange,
  kFileInUse,
  kIoError,
  kCannotStart,
};

// Plain English name of a kind, for messages ("file not found").
const char* ErrorKindName(ErrorKind kind);

// The project's one exception type: the kind of failure and the path it concerns.
class VekError : public std::runtime_error {
 public:
  VekError(ErrorKind kind, std::string path, const std::string& detail = "");

  ErrorKind kind() const { return kind_; }
  const std::string& path() const { return path_; }

 private:
  ErrorKind kind_;
  std::string path_;
};

// Builds the error that matches a failed system call's errno.
VekError ErrorFromErrno(int error_number, const std::string& path, const std::string& action);

}  // namespace vek
