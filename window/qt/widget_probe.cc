/*
 * Builds a plain-text dump of a window's named widgets and writes it to a file. WriteWidgetProbe
 * starts with the window's title and visibility, then walks the children that findChildren
 * returns. It skips unnamed widgets and those named "qt_…", and adds one line per widget from
 * Describe; list views also add their last rows through ListRows. The text goes out through
 * QSaveFile, so the file at path is replaced only when commit succeeds.
 */
#include "window/qt/widget_probe.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <algorithm>

#include "window/qt/item_roles.h"

namespace vek::window::qt {
namespace {

constexpr int kRowsShown = 50;

QString ListRows(const QAbstractItemModel& model) {
  QString text;
  const int rows = model.rowCount();
  // Only the last kRowsShown rows are listed. With 120 rows the loop runs from 70 to 119; with 10
  // rows, max keeps the start at 0.
  for (int row = std::max(0, rows - kRowsShown); row < rows; ++row) {
    const QModelIndex index = model.index(row, 0);
    text += QString("  row %1: %2").arg(row).arg(index.data().toString());
    const QString mark = index.data(kMarkRole).toString();
    if (!mark.isEmpty()) text += " | mark=" + mark;
    text += "\n";
  }
  return text;
}

QString Describe(const QWidget& widget) {
  QString text = QString("%1 %2 visible=%3 enabled=%4")
                     .arg(widget.metaObject()->className(), widget.objectName())
                     .arg(widget.isVisible())
                     .arg(widget.isEnabled());
  if (auto* label = qobject_cast<const QLabel*>(&widget)) text += " text=" + label->text();
  if (auto* line = qobject_cast<const QLineEdit*>(&widget)) text += " text=" + line->text();
  if (auto* button = qobject_cast<const QPushButton*>(&widget)) text += " text=" + button->text();
  if (auto* list = qobject_cast<const QAbstractItemView*>(&widget)) {
    // A view's line ends with its row count and is followed by its rows, so it returns here
    // instead of taking the plain newline below.
    return text + QString(" rows=%1\n").arg(list->model()->rowCount()) + ListRows(*list->model());
  }
  return text + "\n";
}

}  // namespace

void WriteWidgetProbe(const QWidget& window, const QString& path) {
  if (path.isEmpty()) return;
  QString text = QString("Window %1 visible=%2\n").arg(window.windowTitle()).arg(window.isVisible());
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_")) continue;
    text += Describe(*widget);
  }
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(text.toUtf8());
    file.commit();
  }
}

}  // namespace vek::window::qt
