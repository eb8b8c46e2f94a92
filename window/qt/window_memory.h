#pragma once

#include <QString>

namespace vek::window::qt {

class BoardView;

// What the board window remembers from one run to the next: its size and place on the
// screen, the thread it showed and whether closing it leaves the board in the tray. Kept in the user's own settings (an INI file in the
// user's configuration folder), never in the files the cluster shares, and per node, so
// that boards of several nodes run by one user keep theirs apart.
class WindowMemory {
 public:
  explicit WindowMemory(const QString& node);

  // Puts the window where it was and shows the thread it showed, when that is listed.
  void Restore(BoardView& view) const;
  void Save(const BoardView& view) const;

 private:
  QString group_;
};

}  // namespace vek::window::qt
