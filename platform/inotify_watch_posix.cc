#include "platform/inotify_watch_posix.h"

#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "platform/error.h"
#include "platform/stop_request.h"
#include "platform/text.h"

namespace vek {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kEvents =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;
// How long a wait behind another thread's reading goes without looking for a stop
// request (a signal interrupts only the thread that polls).
constexpr auto kStopSlice = std::chrono::milliseconds(250);

class SharedInotifyWatch;

// The process's one inotify instance: opened by its first watch, closed with its last.
// One thread at a time polls and reads it; what it reads goes to the watches it
// concerns, and the threads waiting behind it then look at theirs.
class SharedInstance {
 public:
  static SharedInstance& Get() {
    // Never destroyed: a watch may outlive the static objects.
    static SharedInstance* instance = new SharedInstance;
    return *instance;
  }

  std::mutex mutex;
  std::condition_variable events_read;
  bool reading = false;  // a thread polls the instance outside the mutex

  // Adds a watch of `folder` for `watch`; the inotify error, or 0.
  int Add(SharedInotifyWatch& watch, const std::string& folder);
  void Drop(SharedInotifyWatch& watch);
  // Reads every queued event and tells the watches each concerns; false when none was
  // queued.
  bool ReadEvents();
  int fd() const { return fd_; }

 private:
  SharedInstance() {
    ::pthread_atfork([] { Get().mutex.lock(); }, [] { Get().mutex.unlock(); },
                     [] {
                       Get().mutex.unlock();
                       Get().ForgetInChild();
                     });
  }
  // A forked child shares the parent's instance: its watches must not add to it, read
  // its events or remove its watches; it opens one of its own when it needs one.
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
  ~SharedInotifyWatch() override { SharedInstance::Get().Drop(*this); }
  SharedInotifyWatch(const SharedInotifyWatch&) = delete;
  SharedInotifyWatch& operator=(const SharedInotifyWatch&) = delete;

  bool Wait(int milliseconds) override {
    SharedInstance& instance = SharedInstance::Get();
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(instance.mutex);
    for (;;) {
      // What is queued already is taken without waiting, also while another thread
      // polls: a wait of no time never misses a change that came before it.
      if (instance.ReadEvents()) instance.events_read.notify_all();
      if (told_) {
        told_ = false;
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      if (instance.reading) {
        instance.events_read.wait_for(lock, std::min<Clock::duration>(left, kStopSlice));
        if (StopRequested()) return false;
        continue;
      }
      instance.reading = true;
      lock.unlock();
      pollfd watched{fd_, POLLIN, 0};
      // A signal (a stop request) ends the wait as the time does.
      const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
      lock.lock();
      instance.reading = false;
      instance.events_read.notify_all();
      if (ready < 0) return false;
      // Time is up, or events came: the next round takes them and looks.
      if (ready == 0 && !told_) return false;
    }
  }
  bool notifies() const override { return true; }
  intptr_t EventHandle() const override { return fd_; }

 private:
  friend class SharedInstance;

  // All guarded by the instance's mutex.
  std::string name_;
  int fd_ = -1;
  int descriptor_ = -1;  // the kernel's watch; -1 once the kernel dropped it
  bool told_ = false;    // a change came that no wait took yet
};

int SharedInstance::Add(SharedInotifyWatch& watch, const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex);
  if (fd_ < 0) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return errno;
  }
  const int descriptor = ::inotify_add_watch(fd_, folder.c_str(), kEvents);
  if (descriptor < 0) {
    const int error = errno;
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
  // A watch a forked child inherited belongs to the parent's instance.
  if (watch.fd_ != fd_ || fd_ < 0) return;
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

bool SharedInstance::ReadEvents() {
  alignas(inotify_event) char buffer[16384];
  bool read_any = false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) return read_any;
    read_any = true;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        // Events were lost: any watch may have missed its own.
        for (auto& [descriptor, watch] : by_descriptor_) watch->told_ = true;
        continue;
      }
      const auto [first, last] = by_descriptor_.equal_range(event->wd);
      for (auto each = first; each != last; ++each) {
        SharedInotifyWatch& watch = *each->second;
        if ((event->mask & IN_IGNORED) != 0 || watch.name_.empty() ||
            (event->len > 0 && EqualNoCase(event->name, watch.name_))) {
          watch.told_ = true;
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
  // The inherited descriptor stays open (it goes at exec), so that the child's own
  // instance never takes its number and the parent's watches stay apart from it.
  fd_ = -1;
  users_ = 0;
  by_descriptor_.clear();
  unused_.clear();
  reading = false;
}

}  // namespace

std::unique_ptr<FileWatch> MakeInotifyWatch(const std::string& path, const std::string& folder,
                                            const std::string& name) {
  auto watch = std::make_unique<SharedInotifyWatch>(name);
  const int error = SharedInstance::Get().Add(*watch, folder);
  if (error == 0) return watch;
  // Out of watches or instances: polling still serves.
  if (error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOSPC) return MakePollingWatch();
  throw ErrorFromErrno(error, path, name.empty() ? "watch" : "watch its folder", folder);
}

}  // namespace vek
