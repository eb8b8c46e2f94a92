#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "window/board_window.h"
#include "window/event_guard.h"
#include "window/qt/change_watch.h"
#include "window/qt/board_lists.h"
#include "window/qt/conversation_pane.h"
#include "window/qt/font_warm_up.h"
#include "window/qt/notices.h"
#include "window/qt/screen_scale.h"
#include "window/qt/search_pane.h"
#include "window/qt/status_line.h"
#include "window/qt/writing_pane.h"

class QLabel;
class QPushButton;
class QScreen;

namespace vek::window::qt {
class SetupDialog;
}

// The Qt view of the board window. It mirrors the form's controls into widgets, forwards
// the user's events to the form's handlers and refreshes itself from the form afterwards.
// Widgets carry the controls' names as object names (Threads, IDList, MSG, ...). Each
// area of the window builds its own widgets (the lists, the conversation, the writing
// area, the search, the notices and the status line); the view wires them to the form.
namespace vek::window::qt {

class BoardView : public QMainWindow {
 public:
  // Runs the form's load, then builds the widgets and shows in them what the load left,
  // also after an error; closes at once when the load unloaded the form. The widgets wait
  // for `fonts` when given: the load runs while it reads the font configuration.
  explicit BoardView(Window& form, FontWarmUp* fonts = nullptr);
  ~BoardView() override;

  // Runs one handler of the form with errors caught (they go to the error line and the
  // activity log), then refreshes the widgets; closes the window once the form unloaded.
  void Handle(const std::string& event, const std::function<void()>& handler);

  // One tick of Parse as the timer runs it: the intake, then what arrived.
  void Tick();

  // The error line shown at the bottom of the window (empty when none).
  QString ErrorLine() const;

  // Shows the listed thread of that name (in any letter case), its newest message
  // chosen; a name not listed changes nothing.
  void ShowThread(const std::string& thread);
  std::string ShownThread() const;
  // Whether closing the window leaves the board running in the tray (the user's choice).
  QAction* CloseToTray() const { return notices_->close_to_tray; }
  // Brings the window to the front, showing the thread of the last notice.
  void ComeForward();
  // With the board's settings missing, asks for them (after the load's beep) and takes
  // what the user wrote.
  void AskForSetup();
  // Runs the setup dialog and returns its result; tests answer it themselves.
  std::function<int(SetupDialog& dialog)> run_setup;

  // Lays the window out anew for a screen of `dots_per_inch` (the window moved to
  // another screen, or the desktop changed its scale).
  void FollowDotsPerInch(double dots_per_inch);

  // Asks the user a yes/no question (a message box); tests answer it themselves.
  std::function<bool(const QString& question)> ask;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The row above the client area: the find box and the notices switch.
  QWidget* BuildTools();
  void BuildClient();
  void ConnectLists();
  void ConnectWriting();
  void ConnectCommands();
  void Refresh();
  void RefreshLabels();
  void RefreshButtons();
  void LayOut();
  // Follows `screen`'s scale from now on.
  void FollowScreen(QScreen* screen);
  // Whether the user lets the shown draft go (asked only when there is one).
  bool MayLeaveDraft();
  // Whether the user lets every draft go, those kept in other threads included.
  bool MayLeaveBoard();
  void AddClicked();
  void ExitClicked();
  void ClearClicked();
  // Shows message `number` (the newest for 0) of the thread listed at `index`.
  void OpenThread(int index, int32_t number);
  // Where the thread of that name is listed, -1 when it is not.
  int ThreadIndex(const std::string& thread) const;
  void Find(const std::string& text);
  // Wakes the board as soon as its incoming queue changes, so that the intake runs in
  // the same turn of the event loop rather than at the next tick, and as soon as a file
  // of the users folder changes, so that the users and their presence show at once.
  // Follows a change of either setting; where no change can be told (a network folder,
  // polling asked for), the tick alone serves them.
  void FollowChanges();
  void ShowFound(const std::string& thread, int32_t number);

  Window& form_;
  ChangeWatch queue_watch_;
  ChangeWatch users_watch_;
  EventGuard guard_;
  ScreenScale scale_;
  bool refreshing_ = false;
  bool closing_ = false;
  int64_t arrivals_seen_ = 0;
  QString probe_path_;
  std::string noticed_thread_;  // of the last notice, until the user comes to it

  QWidget* client_ = nullptr;
  std::array<QLabel*, 5> labels_{};
  std::unique_ptr<BoardLists> lists_;
  std::unique_ptr<WritingPane> writing_;
  std::unique_ptr<ConversationPane> conversation_;
  QPushButton* add_ = nullptr;
  QPushButton* clear_db_ = nullptr;
  QPushButton* exit_now_ = nullptr;
  std::unique_ptr<SearchPane> search_;
  std::unique_ptr<Notices> notices_;
  std::unique_ptr<StatusLine> status_line_;
  QTimer* parse_ = nullptr;
  QTimer* catch_up_ = nullptr;  // the next tick at once while the form is behind
  double dots_per_inch_ = 96.0;
  QMetaObject::Connection screen_scale_;  // to the followed screen's scale
};

}  // namespace vek::window::qt
