#include "platform/inotify_watch_posix.h"

#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "platform/error.h"
#include "platform/text.h"

namespace vek {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kEvents =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;

class SharedInotifyWatch;

// The process's one inotify instance: opened by its first watch, closed with its last.
// Whoever reads it hands each event to the watches it concerns.
class SharedInstance {
 public:
  static SharedInstance& Get() {
    // Never destroyed: a watch may outlive the static objects.
    static SharedInstance* instance = new SharedInstance;
    return *instance;
  }

  std::mutex mutex;

  // Adds a watch of `folder` for `watch`; the error, or 0.
  int Add(SharedInotifyWatch& watch, const std::string& folder);
  void Drop(SharedInotifyWatch& watch);
  // Reads every queued event and tells the watches each concerns.
  void ReadEvents();

 private:
  SharedInstance() {
    ::pthread_atfork([] { Get().mutex.lock(); }, [] { Get().mutex.unlock(); },
                     [] {
                       Get().mutex.unlock();
                       Get().ForgetInChild();
                     });
  }
  // A forked child shares the parent's instance: its watches must not add to it, read
  // its events or remove its watches; it opens one of its own when it needs one. The
  // inherited descriptor stays open (it goes at exec), so that the child's own instance
  // never takes its number.
  void ForgetInChild();

  int fd_ = -1;
  size_t users_ = 0;  // live watches, whether or not the kernel still holds theirs
  std::multimap<int, SharedInotifyWatch*> by_descriptor_;
  // Kernel watches no live watch uses. Removing one starts a grace period that a close
  // soon after must wait out, so they go when the next watch is added, or with the
  // instance.
  std::set<int> unused_;
};

class SharedInotifyWatch : public FileWatch {
 public:
  explicit SharedInotifyWatch(std::string name) : name_(std::move(name)) {}
  ~SharedInotifyWatch() override {
    SharedInstance::Get().Drop(*this);
    if (wake_ >= 0) ::close(wake_);
    if (counter_ >= 0) ::close(counter_);
  }
  SharedInotifyWatch(const SharedInotifyWatch&) = delete;
  SharedInotifyWatch& operator=(const SharedInotifyWatch&) = delete;

  // Makes the descriptors this watch wakes through; false (errno set) when it cannot.
  bool MakeWakeDescriptors() {
    counter_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (counter_ < 0) return false;
    wake_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (wake_ < 0) return false;
    epoll_event counter_event{};
    counter_event.events = EPOLLIN;
    return ::epoll_ctl(wake_, EPOLL_CTL_ADD, counter_, &counter_event) == 0;
  }

  bool Wait(int milliseconds) override {
    SharedInstance& instance = SharedInstance::Get();
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(instance.mutex);
        instance.ReadEvents();
        if (told_) {
          told_ = false;
          uint64_t count = 0;
          while (::read(counter_, &count, sizeof count) > 0) {
          }
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      // Wakes at an event of the instance, or when another reader told this watch. A
      // signal (a stop request) ends the wait as the time does.
      pollfd woken{wake_, POLLIN, 0};
      if (::poll(&woken, 1, static_cast<int>(left)) <= 0) return false;
    }
  }
  bool notifies() const override { return true; }
  intptr_t EventHandle() const override { return wake_; }

 private:
  friend class SharedInstance;

  void Tell() {
    told_ = true;
    const uint64_t one = 1;
    // A full counter already wakes.
    (void)!::write(counter_, &one, sizeof one);
  }

  std::string name_;
  int counter_ = -1;     // raised while a change is told and not yet taken
  int wake_ = -1;        // readable at an event of the instance or a raised counter
  int fd_ = -1;          // the instance's, as the watch was added
  int descriptor_ = -1;  // the kernel's watch; -1 once the kernel dropped it
  bool told_ = false;    // guarded by the instance's mutex
};

int SharedInstance::Add(SharedInotifyWatch& watch, const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex);
  if (fd_ < 0) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return errno;
  }
  const int descriptor = ::inotify_add_watch(fd_, folder.c_str(), kEvents);
  epoll_event instance_event{};
  instance_event.events = EPOLLIN;
  const int error = descriptor < 0                                                   ? errno
                    : ::epoll_ctl(watch.wake_, EPOLL_CTL_ADD, fd_, &instance_event) != 0 ? errno
                                                                                    : 0;
  if (error != 0) {
    if (descriptor >= 0 && by_descriptor_.count(descriptor) == 0) unused_.insert(descriptor);
    if (users_ == 0) {
      ::close(fd_);
      fd_ = -1;
      unused_.clear();
    }
    return error;
  }
  for (const int old : unused_) {
    if (old != descriptor) ::inotify_rm_watch(fd_, old);
  }
  unused_.clear();
  ++users_;
  watch.fd_ = fd_;
  watch.descriptor_ = descriptor;
  by_descriptor_.emplace(descriptor, &watch);
  return 0;
}

void SharedInstance::Drop(SharedInotifyWatch& watch) {
  std::lock_guard<std::mutex> lock(mutex);
  // A watch never added, or one a forked child inherited, has nothing here.
  if (watch.fd_ < 0 || watch.fd_ != fd_) return;
  const auto [first, last] = by_descriptor_.equal_range(watch.descriptor_);
  for (auto at = first; at != last; ++at) {
    if (at->second == &watch) {
      by_descriptor_.erase(at);
      break;
    }
  }
  if (watch.descriptor_ >= 0 && by_descriptor_.count(watch.descriptor_) == 0) unused_.insert(watch.descriptor_);
  if (--users_ > 0) return;
  ::close(fd_);
  fd_ = -1;
  unused_.clear();
}

void SharedInstance::ReadEvents() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        // Events were lost: any watch may have missed its own.
        for (auto& [descriptor, watch] : by_descriptor_) watch->Tell();
        continue;
      }
      const auto [first, last] = by_descriptor_.equal_range(event->wd);
      for (auto each = first; each != last; ++each) {
        SharedInotifyWatch& watch = *each->second;
        if ((event->mask & IN_IGNORED) != 0 || watch.name_.empty() ||
            (event->len > 0 && EqualNoCase(event->name, watch.name_))) {
          watch.Tell();
        }
      }
      if ((event->mask & IN_IGNORED) != 0) {
        // The folder went: the kernel holds the watch no more.
        for (auto each = first; each != last; ++each) each->second->descriptor_ = -1;
        by_descriptor_.erase(first, last);
        unused_.erase(event->wd);
      }
    }
  }
}

void SharedInstance::ForgetInChild() {
  fd_ = -1;
  users_ = 0;
  by_descriptor_.clear();
  unused_.clear();
}

}  // namespace

std::unique_ptr<FileWatch> MakeInotifyWatch(const std::string& path, const std::string& folder,
                                            const std::string& name) {
  auto watch = std::make_unique<SharedInotifyWatch>(name);
  const int error = watch->MakeWakeDescriptors() ? SharedInstance::Get().Add(*watch, folder) : errno;
  if (error == 0) return watch;
  // Out of watches, instances or descriptors: polling still serves.
  if (error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOSPC) return MakePollingWatch();
  throw ErrorFromErrno(error, path, name.empty() ? "watch" : "watch its folder", folder);
}

}  // namespace vek
