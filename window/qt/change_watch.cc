#include "window/qt/change_watch.h"

#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif
#include <QPointer>
#include <algorithm>
#include <exception>
#include <map>
#include <vector>

#include "platform/text.h"

namespace vek::window::qt {
namespace {

#ifdef _WIN32
using Notifier = QWinEventNotifier;
#else
using Notifier = QSocketNotifier;
#endif

// The watches of a process may share one handle (on POSIX all of them do); an event
// loop takes one notifier per handle, which tells every watch listening to it.
struct HandleListeners {
  QPointer<Notifier> notifier;
  std::vector<ChangeWatch*> watches;
};

std::map<intptr_t, HandleListeners>& Listeners() {
  static auto* listeners = new std::map<intptr_t, HandleListeners>;
  return *listeners;
}

void TellListeners(intptr_t handle) {
  auto& listeners = Listeners();
  auto found = listeners.find(handle);
  if (found == listeners.end()) return;
  // A handler may follow another path or end a watch: each is told only while it still
  // listens.
  const std::vector<ChangeWatch*> watches = found->second.watches;
  for (ChangeWatch* watch : watches) {
    found = listeners.find(handle);
    if (found == listeners.end()) return;
    const auto& now = found->second.watches;
    if (std::find(now.begin(), now.end(), watch) != now.end()) watch->Changed();
  }
}

}  // namespace

ChangeWatch::ChangeWatch(Kind kind, std::function<void()> on_change)
    : kind_(kind), on_change_(std::move(on_change)) {}

ChangeWatch::~ChangeWatch() { StopListening(); }

void ChangeWatch::Listen() {
  handle_ = watch_->EventHandle();
  if (handle_ < 0) return;
  HandleListeners& listeners = Listeners()[handle_];
  listeners.watches.push_back(this);
  if (listeners.notifier != nullptr) return;
#ifdef _WIN32
  auto* notifier = new Notifier(reinterpret_cast<Qt::HANDLE>(handle_));
#else
  auto* notifier = new Notifier(static_cast<qintptr>(handle_), Notifier::Read);
#endif
  const intptr_t handle = handle_;
  QObject::connect(notifier, &Notifier::activated, notifier, [handle] { TellListeners(handle); });
  listeners.notifier = notifier;
}

void ChangeWatch::StopListening() {
  if (handle_ < 0) return;
  auto& all = Listeners();
  const auto found = all.find(handle_);
  handle_ = -1;
  if (found == all.end()) return;
  auto& watches = found->second.watches;
  watches.erase(std::remove(watches.begin(), watches.end(), this), watches.end());
  if (!watches.empty()) return;
  // The notifier goes with its last listener, through the event loop: Follow may run
  // from its own signal.
  if (Notifier* notifier = found->second.notifier.data()) {
    notifier->setEnabled(false);
    notifier->disconnect();
    notifier->deleteLater();
  }
  all.erase(found);
}

void ChangeWatch::Follow(const std::string& path) {
  if (watch_ != nullptr && path == path_) return;
  path_ = path;
  StopListening();
  // The old watch goes after the new one is made, so that a shared host instance stays
  // open in between.
  const std::unique_ptr<FileWatch> previous = std::move(watch_);
  if (Trim(path_).empty()) return;
  try {
    watch_ = kind_ == Kind::kFile ? CurrentEnv().WatchFile(path_) : CurrentEnv().WatchFolder(path_);
  } catch (const std::exception&) {
    // The folder is missing: the owner's tick reports it, and follows again.
    return;
  }
  Listen();
}

void ChangeWatch::Changed() {
  // Wait(0) takes the notification, and says whether it concerned what is watched.
  if (watch_ != nullptr && watch_->Wait(0)) on_change_();
}

}  // namespace vek::window::qt
