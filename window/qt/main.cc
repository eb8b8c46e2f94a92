// brevant: the message board of one cluster node.
//   brevant                        runs the board (headless when there is no display)
//   brevant --screenshot FILE.png  renders a demo board to a picture and exits
//   brevant --exit-when-shown      closes the board as soon as its window is shown
//                                  (for timing the start-up)
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <iostream>

#include "platform/env.h"
#include "window/board_window.h"
#include "window/qt/board_view.h"
#include "window/qt/demo_board.h"
#include "window/qt/desktop_hooks.h"

namespace vek::window::qt {
namespace {

int stop_pipe[2] = {-1, -1};

// SIGINT and SIGTERM close the window like the user would, so that the board records
// that it no longer runs.
void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(stop_pipe[1], &byte, 1);
}

void CloseOnStopSignals(BoardView& view) {
  if (::pipe(stop_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(stop_pipe[0], QSocketNotifier::Read, &view);
  QObject::connect(notifier, &QSocketNotifier::activated, &view, [&view] { view.close(); });
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int TakeScreenshot(const QString& picture) {
  QTemporaryDir drive;
  if (!drive.isValid()) {
    std::cerr << "brevant: cannot make a temporary folder for the demo board\n";
    return 1;
  }
  const int waiting = SetUpDemoBoard(drive.path().toStdString());
  Window form;
  BoardView view(form);
  view.Load();
  for (int i = 0; i < waiting; ++i) view.Tick();
  view.Handle("IDList", [&form] {
    form.IDList.SetSelected(1, true);
    form.IDList.SetSelected(2, true);
  });
  view.Handle("Add", [&form] {
    form.MSGDblClick();
    form.MSG.text = "I will bring the plans.";
    form.DraftChanged();
    form.AddClick();
  });
  view.show();
  QApplication::processEvents();
  const bool saved = view.grab().save(picture, "PNG");
  view.close();
  if (!saved) {
    std::cerr << "brevant: cannot write " << picture.toStdString() << "\n";
    return 1;
  }
  if (!view.ErrorLine().isEmpty()) {
    std::cerr << "brevant: the demo board reported: " << view.ErrorLine().toStdString() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace vek::window::qt

int main(int argc, char** argv) {
  using namespace vek::window::qt;
  QString screenshot;
  bool exitWhenShown = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot = QString::fromLocal8Bit(argv[++i]);
    } else if (std::strcmp(argv[i], "--exit-when-shown") == 0) {
      exitWhenShown = true;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << "usage: brevant [--screenshot FILE.png | --exit-when-shown]\n";
      return 0;
    }
  }
  const auto unset = [](const char* name) {
    const char* value = ::getenv(name);
    return value == nullptr || *value == '\0';
  };
  if (!screenshot.isEmpty()) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  } else if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::cerr << "brevant: no display; running headless (QT_QPA_PLATFORM=offscreen), "
                 "the intake keeps serving until SIGINT or SIGTERM\n";
  }

  QApplication app(argc, argv);
  QtDesktopHooks hooks;
  vek::SetDesktopHooks(&hooks);
  int result = 0;
  if (!screenshot.isEmpty()) {
    result = TakeScreenshot(screenshot);
  } else {
    vek::window::Window form;
    BoardView view(form);
    CloseOnStopSignals(view);
    view.Load();
    // A stop signal handled during the load has closed the board already.
    if (!form.Unloaded()) {
      view.show();
      // Closed at the event loop's first turn, after the events that showing posted.
      if (exitWhenShown) QTimer::singleShot(0, &view, [&view] { view.close(); });
      result = app.exec();
    }
  }
  vek::SetDesktopHooks(nullptr);
  return result;
}
