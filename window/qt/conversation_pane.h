#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QToolButton;

#include "window/board_window.h"
#include "window/qt/item_roles.h"
#include "window/qt/thread_list.h"
#include "window/qt/screen_scale.h"

namespace vek::window::qt {

// The shown thread's messages, each with its number, sender and time of arrival, read
// from the form only for the rows on screen.
class ConversationModel : public QAbstractListModel {
 public:
  explicit ConversationModel(Window& form) : form_(form) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Follows the form's shown thread; returns whether rows were added or replaced.
  bool Follow();

 private:
  const ConversationLine& Line(int row) const;

  Window& form_;
  std::string thread_;
  int rows_ = 0;
  uint64_t cleared_at_ = 0;
  mutable QHash<int, ConversationLine> lines_;  // rows read so far, dropped when many
};

// The conversation in the client area: one row per message of the shown thread, the
// shown message current, newest at the bottom. Scrolled up, a button at the bottom says
// how many messages arrived below and goes to the newest.
class ConversationPane {
 public:
  ConversationPane(QWidget* client, Window& form);

  // Follows the shown thread and message. New messages keep the reader's place: the list
  // follows them only from its bottom, or when another thread is shown.
  void Refresh(const ScreenScale& scale);
  // Scrolls message `number` to the middle of the list.
  void Center(int32_t number);
  // Marks `text` wherever it stands in the messages; nothing for an empty text.
  void MarkFound(const QString& text);

  ThreadList* const list;
  QToolButton* const latest;
  QAction* const reply;  // in the list's context menu

 private:
  // Shows the button while the newest message is out of sight.
  void ShowLatest();

  Window& form_;
  ConversationModel model_;
  QString thread_;  // the thread the rows belong to
  int below_ = 0;   // messages that arrived below while the list was scrolled up
  QString found_;   // marked in the messages
};

}  // namespace vek::window::qt
