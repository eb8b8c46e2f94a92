#include "window/qt/status_line.h"

#include <QStatusBar>

#include "window/qt/palette_colours.h"
#include "window/qt/text_codec.h"

namespace vek::window::qt {

StatusLine::StatusLine(QMainWindow* window, Window& form)
    : window_(window),
      form_(form),
      error_(new QLabel(window)),
      status_(new QLabel(window)),
      queue_(new QLabel(window)),
      identity_(new QLabel(window)) {
  error_->setObjectName("ErrorLine");
  status_->setObjectName("StatusText");
  queue_->setObjectName("QueueState");
  identity_->setObjectName("LocalID");
  error_->setAccessibleName("Last error");
  status_->setAccessibleName("Outcome of the last post or clear");
  queue_->setAccessibleName("Queues");
  identity_->setAccessibleName("Local identity");
  QStatusBar* bar = window->statusBar();
  bar->addWidget(error_, 0);
  bar->addWidget(status_, 1);
  bar->addPermanentWidget(queue_);
  bar->addPermanentWidget(identity_);
  bar->setSizeGripEnabled(true);
}

void StatusLine::Refresh(const std::string& error_line) {
  // In red that reads on the window's palette, which the desktop may change at any time.
  const QColor error_colour = ErrorColour(window_->palette());
  if (error_->palette().color(QPalette::WindowText) != error_colour) {
    QPalette colours = window_->palette();
    colours.setColor(QPalette::WindowText, error_colour);
    error_->setPalette(colours);
  }
  error_->setVisible(!error_line.empty());
  Show(error_, FromBytes(error_line));
  Show(status_, FromBytes(form_.StatusText));
  Show(identity_, FromBytes(form_.IdentityText()));
  try {
    Show(queue_, FromBytes(form_.QueueText()));
  } catch (const std::exception& error) {
    Show(queue_, QString("Queue state unknown: ") + error.what());
  }
}

void StatusLine::Show(QLabel* label, const QString& text) {
  // A narrow window cuts the text; the tooltip keeps it whole. An empty line says what it
  // is for.
  label->setText(text);
  label->setToolTip(text.isEmpty() ? label->accessibleName() : text);
}

}  // namespace vek::window::qt
