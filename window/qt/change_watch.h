#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "platform/env.h"

namespace vek::window::qt {

// Runs a handler in the event loop's next turn after a watched file, or any file of a
// watched folder, changed. Where the host tells no changes (a network folder, polling
// asked for), it stays silent and the owner's tick serves instead.
class ChangeWatch {
 public:
  enum class Kind { kFile, kFolder };

  ChangeWatch(QObject* owner, Kind kind, std::function<void()> on_change);
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // Watches `path` from now on; the path watched already keeps its watch. A path that
  // cannot be watched yet (its folder is missing) is tried again at the next call, and
  // "" watches nothing.
  void Follow(const std::string& path);

 private:
  void Changed();
  // Stops the notifier and lets the event loop delete it: Follow may run from its own
  // signal.
  void DropNotifier();

  QObject* owner_;
  Kind kind_;
  std::function<void()> on_change_;
  std::string path_;
  std::unique_ptr<FileWatch> watch_;
  QPointer<QObject> notifier_;  // what wakes the event loop for the watch
};

}  // namespace vek::window::qt
