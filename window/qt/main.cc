// brevant: the message board of one cluster node.
//   brevant                        runs the board (headless when there is no display)
//   brevant --screenshot FILE.png  renders a demo board to a picture and exits
//   brevant --exit-when-shown      closes the board as soon as its window is shown
//                                  (for timing the start-up)
//   brevant --version, --help      print and exit; any other option is a usage error
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>
#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/lock_wait.h"
#include "platform/stop_request.h"
#include "version.h"
#include "window/board_window.h"
#include "window/location_warning.h"
#include "window/qt/board_view.h"
#include "window/qt/demo_board.h"
#include "window/qt/desktop_hooks.h"
#include "window/qt/startup_noise.h"
#include "window/qt/text_codec.h"
#include "window/qt/window_memory.h"

namespace vek::window::qt {
namespace {

// The longest a step of the board waits for a file that another process keeps locked:
// the window stays responsive, and the step fails, says so on the error line and runs
// again at the next tick. Other programs hold these locks for a single write.
constexpr int64_t kBoardLockWaitMilliseconds = 100;

// A stop request (SIGINT, SIGTERM; Ctrl+C or closing the console on Windows) closes the
// window like the user would, so that the board records that it no longer runs. The
// handlers are installed before the load; a request made during it is served here at once.
void CloseOnStopRequests(BoardView& view) {
  if (StopRequested()) view.close();
  const auto close_when_asked = [&view] {
    if (StopRequested()) view.close();
  };
  const intptr_t handle = StopRequestHandle();
  if (handle >= 0) {
    // Woken by the request itself: an idle board does not wake to look for one.
#ifdef _WIN32
    auto* notifier = new QWinEventNotifier(reinterpret_cast<Qt::HANDLE>(handle), &view);
    QObject::connect(notifier, &QWinEventNotifier::activated, &view, [notifier, close_when_asked] {
      notifier->setEnabled(false);  // the event stays signalled
      close_when_asked();
    });
#else
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read, &view);
    QObject::connect(notifier, &QSocketNotifier::activated, &view, [notifier, close_when_asked] {
      notifier->setEnabled(false);  // the pipe stays readable
      close_when_asked();
    });
#endif
    return;
  }
  auto* poll = new QTimer(&view);
  QObject::connect(poll, &QTimer::timeout, &view, close_when_asked);
  poll->start(500);
}

int TakeScreenshot(const QString& picture, FontWarmUp& fonts) {
  QTemporaryDir drive;
  if (!drive.isValid()) {
    std::cerr << "brevant: cannot make a temporary folder for the demo board\n";
    return 1;
  }
  const int waiting = SetUpDemoBoard(drive.path().toStdString());
  Window form;
  BoardView view(form, &fonts);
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
  QImageWriter writer(picture, "PNG");
  const bool saved = writer.write(view.grab().toImage());
  view.close();
  if (!saved) {
    // Qt says only that the device cannot be opened; a missing folder is the usual cause.
    const QString reason =
        QFileInfo(picture).absoluteDir().exists() ? writer.errorString() : QString("no such folder");
    std::cerr << "brevant: cannot write " << picture.toStdString() << ": " << reason.toStdString() << "\n";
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

namespace {

constexpr char kUsage[] =
    "usage: brevant [--screenshot FILE.png | --exit-when-shown | --version | --help]\n"
    "  without an option        run the board (headless when there is no display)\n"
    "  --screenshot FILE.png    render a demo board to a picture and exit\n"
    "  --exit-when-shown        close the board as soon as its window is shown\n"
    "  --version                print the version\n"
    "  -h, --help               show this help\n"
    "  Qt's options -platform, -style, -stylesheet, -display and -geometry (each with\n"
    "  a value) pass to Qt.\n";

// Qt's own options that take a value; QApplication reads them.
bool IsQtOption(const char* argument) {
  for (const char* option : {"-platform", "-style", "-stylesheet", "-display", "-geometry"}) {
    if (std::strcmp(argument, option) == 0) return true;
  }
  return false;
}

int UsageError(const std::string& message) {
  std::cerr << "brevant: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

namespace {

int BoardMain(int argc, char** argv) {
  using namespace vek::window::qt;
  QString screenshot;
  bool exit_when_shown = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      std::cout << kUsage;
      return 0;
    } else if (std::strcmp(argument, "--version") == 0) {
      std::cout << "brevant " << vek::kVersionMajor << "." << vek::kVersionMinor << "." << vek::kVersionRevision
                << "\n";
      return 0;
    } else if (std::strcmp(argument, "--screenshot") == 0 || IsQtOption(argument)) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError(std::string(argument) + " needs a value");
      if (argument[1] == '-') screenshot = QString::fromLocal8Bit(argv[i + 1]);
      ++i;
    } else if (std::strcmp(argument, "--exit-when-shown") == 0) {
      exit_when_shown = true;
    } else {
      return UsageError(std::string("unknown option ") + argument);
    }
  }
  const auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
  };
  if (!screenshot.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::cerr << "brevant: no display; running headless (QT_QPA_PLATFORM=offscreen), "
                 "the intake keeps serving until SIGINT or SIGTERM\n";
  }

  FontWarmUp fonts;
  SilenceStartupNoise();
  QApplication app(argc, argv);
  QtDesktopHooks hooks;
  vek::SetDesktopHooks(&hooks);
  int result = 0;
  if (!screenshot.isEmpty()) {
    result = TakeScreenshot(screenshot, fonts);
  } else {
    const vek::ScopedLockWait bounded_waits(kBoardLockWaitMilliseconds);
    vek::window::Window form;
    vek::InstallStopRequestHandlers();
    BoardView view(form, &fonts);
    if (!form.QueueRefusal().empty()) {
      std::cerr << "brevant: " << form.QueueRefusal() << "\n";
      vek::SetDesktopHooks(nullptr);
      return 1;
    }
    CloseOnStopRequests(view);
    const std::string warning =
        vek::window::ForeignLocationsWarning(form.InterfaceFile, form.BoardDatabank, vek::CurrentEnv());
    if (!warning.empty()) std::cerr << "brevant: warning: " << warning << "\n";
    // A stop request made during the load has closed the board already.
    if (!form.Unloaded()) {
      // A board without a screen has no window to remember, and asks nothing: nobody
      // could answer.
      const bool on_screen = QGuiApplication::platformName() != "offscreen";
      // Nobody sees a headless board's text cursor: it does not blink, which would wake
      // the board twice a second.
      if (!on_screen) QApplication::setCursorFlashTime(0);
      const WindowMemory memory(FromBytes(form.LocalID));
      if (on_screen) memory.Restore(view);
      view.show();
      // Closed at the event loop's first turn, after the events that showing posted.
      if (exit_when_shown) {
        QTimer::singleShot(0, &view, [&view] { view.close(); });
      } else if (on_screen) {
        QTimer::singleShot(0, &view, [&view] { view.AskForSetup(); });
      }
      result = app.exec();
      // A window closed as soon as it showed was never in the user's hands.
      if (on_screen && !exit_when_shown) memory.Save(view);
    }
  }
  vek::SetDesktopHooks(nullptr);
  return result;
}

}  // namespace

// Any failure that escapes is reported the one way every program reports it.
int main(int argc, char** argv) {
  return vek::RunMain("brevant", [&] { return BoardMain(argc, argv); });
}
