#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace vek {
namespace {

std::string Compose(ErrorKind kind, const std::string& path, const std::string& detail) {
  std::string message = ErrorKindName(kind);
  if (!path.empty()) message += ": " + path;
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

VekError::VekError(ErrorKind kind, std::string path, const std::string& detail)
    : std::runtime_error(Compose(kind, path, detail)), kind_(kind), path_(std::move(path)) {}

VekError ErrorFromErrno(int error_number, const std::string& path, const std::string& action) {
  ErrorKind kind = ErrorKind::kIoError;
  switch (error_number) {
    case ENOENT: kind = ErrorKind::kFileNotFound; break;
    case ENOTDIR: kind = ErrorKind::kPathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS: kind = ErrorKind::kPermissionDenied; break;
    case EBUSY:
    case ETXTBSY: kind = ErrorKind::kFileInUse; break;
    case EINVAL:
    case ENAMETOOLONG:
    case EISDIR: kind = ErrorKind::kInvalidArgument; break;
    default: break;
  }
  return VekError(kind, path, action + ": " + std::strerror(error_number));
}

}  // namespace vek
