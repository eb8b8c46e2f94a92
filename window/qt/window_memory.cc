#include "window/qt/window_memory.h"

#include <QSettings>

#include "window/qt/board_view.h"
#include "window/qt/text_codec.h"

namespace vek::window::qt {
namespace {

QSettings UserSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "Vek", "Brevant"); }

}  // namespace

WindowMemory::WindowMemory(const QString& node) {
  // A separator in the name would open a group of its own.
  QString name = node.trimmed().toUpper();
  name.replace('/', '_').replace('\\', '_');
  group_ = "Node " + (name.isEmpty() ? QString("(none)") : name);
}

void WindowMemory::Restore(BoardView& view) const {
  QSettings settings = UserSettings();
  settings.beginGroup(group_);
  const QByteArray geometry = settings.value("Geometry").toByteArray();
  if (!geometry.isEmpty()) view.restoreGeometry(geometry);
  view.CloseToTray()->setChecked(settings.value("CloseToTray", false).toBool());
  // The thread shown at start is not read a second time (it may hold 100,000 messages).
  const std::string thread = ToBytes(settings.value("Thread").toString());
  if (!thread.empty() && thread != view.ShownThread()) view.ShowThread(thread);
}

void WindowMemory::Save(const BoardView& view) const {
  QSettings settings = UserSettings();
  settings.beginGroup(group_);
  settings.setValue("Geometry", view.saveGeometry());
  settings.setValue("Thread", FromBytes(view.ShownThread()));
  settings.setValue("CloseToTray", view.CloseToTray()->isChecked());
}

}  // namespace vek::window::qt
