#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/stop_request.h"

namespace vek {
namespace {

volatile std::sig_atomic_t stop_requested = 0;
// A pipe whose read end turns readable at the first request: its write end is written
// by the handler (write is safe in a signal handler).
int stop_pipe[2] = {-1, -1};

void RequestStop(int) {
  stop_requested = 1;
  if (stop_pipe[1] >= 0) {
    const int saved = errno;
    const ssize_t ignored = ::write(stop_pipe[1], "", 1);  // a full pipe is readable already
    (void)ignored;
    errno = saved;
  }
}

// `fd` moved above the standard descriptors, which a program started without them would
// otherwise hand to the pipe; -1 when it cannot be.
int AboveStandardDescriptors(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

void MakeStopPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  ends[0] = AboveStandardDescriptors(ends[0]);
  ends[1] = AboveStandardDescriptors(ends[1]);
  if (ends[0] < 0 || ends[1] < 0) {
    if (ends[0] >= 0) ::close(ends[0]);
    if (ends[1] >= 0) ::close(ends[1]);
    return;
  }
  stop_pipe[0] = ends[0];
  stop_pipe[1] = ends[1];
}

}  // namespace

void InstallStopRequestHandlers() {
  if (stop_pipe[0] < 0) MakeStopPipe();
  struct sigaction action {};
  action.sa_handler = RequestStop;
  // The request is only noted; a system call it interrupts resumes rather than fail
  // with EINTR in code that does not expect it (a read, a lock wait, a write).
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stop_requested != 0; }

intptr_t StopRequestHandle() { return stop_pipe[0]; }

}  // namespace vek
