#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

#include "window/board_window.h"
#include "window/qt/screen_scale.h"

namespace vek::window::qt {

// The message box: a plain-text editor that reports double-clicks, shows a hint while it
// shows a message, and marks characters the board's code page cannot hold.
class MessageEdit : public QPlainTextEdit {
 public:
  explicit MessageEdit(QWidget* parent);
  std::function<void()> on_double_click;
  // Typing into a shown message: the handler makes the box a new draft, which then takes
  // the typed character, as its placeholder promises.
  std::function<void()> on_typing_while_shown;
  static const char kDisplayHint[];

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // The marks take colours that read on the new palette.
  void changeEvent(QEvent* event) override;

 private:
  void MarkUnencodable();
};

// Where the user writes a post: the thread it goes to and the message box, which also
// shows the chosen message. The user's edits go straight into the form's draft.
class WritingPane {
 public:
  WritingPane(QWidget* client, Window& form);

  // Shows the form's thread and message, and whether the message is locked.
  void Refresh(const ScreenScale& scale);
  // Characters of the draft (thread and message) that would be sent as "?".
  int UnencodableCount() const;

  QLineEdit* const thread;
  MessageEdit* const message;
  // The user changed the draft (after the form has it).
  std::function<void()> on_edited;

 private:
  Window& form_;
  bool refreshing_ = false;
};

}  // namespace vek::window::qt
