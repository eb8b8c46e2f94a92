// The baseline of the board's start-up: a Qt program that shows one empty window of
// the board's size and closes it at the event loop's first turn, as
// "brevant --exit-when-shown" does.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(560, 364);
  window.show();
  QTimer::singleShot(0, &window, [&window] { window.close(); });
  return app.exec();
}
