#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

// The error policy of the whole system.
//
// Absent is an answer, not an error, only where the operation says so: a look-up
// (Query, line access, serial finds, Env::Stat, Env::LockExistingFile, Env::ListedName)
// answers "nothing there" for a path that does not exist (ENOENT, or ENOTDIR: a folder
// on the way is a file) and for a key or line that is not in the file. Everything else
// the operating system refuses or fails (permission, I/O error, stale handle, full disk,
// a link where none may be) throws VekError with its kind, the system path, the host
// path it maps to and the system's reason. Writes never answer "absent": a write that
// did not take effect throws; a write that took effect returns, and a cleanup that fails
// after it is logged, not thrown. No code swallows an error without a word: a failure
// that must not stop an operation (a log line, a cleanup) is reported once on standard
// error or in a log. Every program's entry point runs through RunMain, which reports any
// exception the same way and exits 1. Module state (the data, file and status modules)
// belongs to one thread at a time: callers serialize their use of it.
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

// The project's one exception type: the kind of failure, the system path it concerns,
// the host path that path maps to (when known and different) and a detail (the action
// and the operating system's reason). The message reads
// "kind: system path (host path) (detail)".
class VekError : public std::runtime_error {
 public:
  VekError(ErrorKind kind, std::string path, const std::string& detail = "", std::string host_path = "");

  ErrorKind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  const std::string& host_path() const { return host_path_; }
  const std::string& detail() const { return detail_; }

 private:
  ErrorKind kind_;
  std::string path_;
  std::string host_path_;
  std::string detail_;
};

// The same failure told of `path` (the file an operation was about) instead of the file
// that a step of it failed on, which the detail then names.
VekError ErrorAbout(const VekError& error, const std::string& path, const std::string& host_path,
                    const std::string& step);

// Builds the error that matches a failed system call's errno: "action: reason".
VekError ErrorFromErrno(int error_number, const std::string& path, const std::string& action,
                        const std::string& host_path = "");

// The one way a program reports a failure that ends it: "program: message" on standard
// error, for any exception (VekError, another std::exception, or anything else).
void ReportFailure(const std::string& program, std::exception_ptr failure);

// Runs a program's body and returns its exit status; any exception that escapes it is
// reported through ReportFailure and gives exit status 1. Every main goes through here.
int RunMain(const std::string& program, const std::function<int()>& body);

// Flushes standard output at a program's end. When its output could not all be written
// (a full disk, a closed pipe), says "program: write error" with the reason and turns a
// status of 0 into 1; else returns `status`.
int FinishStandardOutput(const std::string& program, int status);

// Writes `text` to standard error whole and at once, from any thread. The programs'
// messages go this way, through the standard error stream, so that a console window
// shows them as characters.
void WriteToStandardError(const std::string& text);

// Reports, once per process and on standard error, a failure that must not stop the
// operation it happened in (a log line that cannot be written). Later failures of the
// same `topic` say nothing. Safe to call from any thread.
void ReportOnce(const std::string& topic, const std::string& message);

}  // namespace vek
