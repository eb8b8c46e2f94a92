/*
 * Builds the client area's three list widgets and copies the form's list state into them. The
 * constructor names each widget after its form control and sets its selection mode: several users
 * may be picked, but only one thread or one message. Threads and users get mark callbacks that
 * read the form each time a mark is drawn. Refresh mirrors each form list, announces that marks
 * may have changed, and places each widget with the screen scale.
 */
#include "window/qt/board_lists.h"

namespace vek::window::qt {
namespace {

// Unknown presence, which ReadPeers leaves for a user without a readable node file, yields an
// empty string, so no mark shows beside that user.
QString PresenceMark(Presence presence) {
  switch (presence) {
    case Presence::kSelf:
      return "this node";
    case Presence::kRunning:
      return "running";
    case Presence::kStopped:
      return "not running";
    case Presence::kUnknown:
      break;
  }
  return QString();
}

}  // namespace

BoardLists::BoardLists(QWidget* client, Window& form)
    : threads(new ListBoxWidget(client)),
      users(new ListBoxWidget(client)),
      messages(new ListBoxWidget(client)),
      form_(form) {
  threads->setObjectName("Threads");
  users->setObjectName("IDList");
  messages->setObjectName("MSGList");
  threads->setSelectionMode(QAbstractItemView::SingleSelection);
  messages->setSelectionMode(QAbstractItemView::SingleSelection);
  users->setSelectionMode(QAbstractItemView::ExtendedSelection);
  threads->ShowMarks(
      [this](int row) {
        // The widget may hold a row the form's Threads list lacks; such a row is given zero, so
        // UnreadCount is never asked for it and no mark shows.
        const int32_t unread = row < form_.Threads.Count() ? form_.UnreadCount(row) : 0;
        return unread > 0 ? QString::number(unread) : QString();
      },
      true);
  users->ShowMarks([this](int row) { return PresenceMark(form_.UserPresence(row)); }, false);
  threads->setAccessibleName("Threads");
  users->setAccessibleName("Users");
  messages->setAccessibleName("Message numbers");
  threads->setToolTip("Threads; a number at the right counts the messages you have not seen");
  users->setToolTip("Users who receive your post (Ctrl-click, Shift-click); double-click selects all");
  messages->setToolTip("The thread's message numbers; choose one to show it in the message box");
}

void BoardLists::Refresh(const ScreenScale& scale) {
  threads->Mirror(form_.Threads);
  // Marks come from callbacks over the form's state, such as a new unread count, which can change
  // while the rows stay the same, so they are re-announced after every mirror.
  threads->model().MarksChanged();
  users->Mirror(form_.IDList);
  users->model().MarksChanged();
  messages->Mirror(form_.MSGList);
  // Placement follows mirroring, so each widget takes its form control's position at the current
  // scale.
  scale.Place(threads, form_.Threads);
  scale.Place(users, form_.IDList);
  scale.Place(messages, form_.MSGList);
}

}  // namespace vek::window::qt
