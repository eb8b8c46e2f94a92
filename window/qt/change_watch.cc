#include "window/qt/change_watch.h"

#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif
#include <exception>

#include "platform/text.h"

namespace vek::window::qt {
namespace {

#ifdef _WIN32
using Notifier = QWinEventNotifier;
#else
using Notifier = QSocketNotifier;
#endif

}  // namespace

ChangeWatch::ChangeWatch(QObject* owner, Kind kind, std::function<void()> on_change)
    : owner_(owner), kind_(kind), on_change_(std::move(on_change)) {}

ChangeWatch::~ChangeWatch() { DropNotifier(); }

void ChangeWatch::DropNotifier() {
  if (notifier_ == nullptr) return;
  auto* notifier = static_cast<Notifier*>(notifier_.data());
  notifier->setEnabled(false);
  notifier->disconnect();
  notifier->deleteLater();
  notifier_ = nullptr;
}

void ChangeWatch::Follow(const std::string& path) {
  if (watch_ != nullptr && path == path_) return;
  path_ = path;
  DropNotifier();
  watch_.reset();
  if (Trim(path_).empty()) return;
  try {
    watch_ = kind_ == Kind::kFile ? CurrentEnv().WatchFile(path_) : CurrentEnv().WatchFolder(path_);
  } catch (const std::exception&) {
    // The folder is missing: the owner's tick reports it, and follows again.
    return;
  }
  const intptr_t handle = watch_->EventHandle();
  if (handle < 0) return;
#ifdef _WIN32
  auto* notifier = new Notifier(reinterpret_cast<Qt::HANDLE>(handle), owner_);
#else
  auto* notifier = new Notifier(static_cast<qintptr>(handle), Notifier::Read, owner_);
#endif
  QObject::connect(notifier, &Notifier::activated, owner_, [this] { Changed(); });
  notifier_ = notifier;
}

void ChangeWatch::Changed() {
  // Wait(0) takes the notification, and says whether it concerned what is watched.
  if (watch_ != nullptr && watch_->Wait(0)) on_change_();
}

}  // namespace vek::window::qt
