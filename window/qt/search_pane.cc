#include "window/qt/search_pane.h"

#include <QDockWidget>
#include <QListWidget>
#include <QShortcut>

#include "window/qt/text_codec.h"

namespace vek::window::qt {
namespace {

constexpr int kThreadRole = Qt::UserRole;
constexpr int kNumberRole = Qt::UserRole + 1;

}  // namespace

SearchPane::SearchPane(QMainWindow* window, QWidget* tools) : find(new QLineEdit(tools)), window_(window) {
  find->setObjectName("Find");
  find->setPlaceholderText("Find in all threads (Ctrl+F), then Enter");
  find->setAccessibleName("Find in all threads");
  find->setToolTip("Find a text in the messages of every thread: type it and press Enter (Ctrl+F)");
  // The clear button shows only over text; its icon is looked up when there is some.
  QObject::connect(find, &QLineEdit::textChanged, find, [this] { find->setClearButtonEnabled(true); });
  QObject::connect(find, &QLineEdit::returnPressed, find, [this] {
    if (on_search) on_search(ToBytes(find->text()));
  });
  QObject::connect(new QShortcut(QKeySequence::Find, window), &QShortcut::activated, find, [this] {
    find->setFocus(Qt::ShortcutFocusReason);
    find->selectAll();
  });
}

void SearchPane::Show(const std::vector<SearchHit>& hits) {
  QListWidget* found = FoundList();
  found->clear();
  for (const SearchHit& hit : hits) {
    auto* item = new QListWidgetItem(FromBytes(hit.thread) + " " + QString::number(hit.number) + ": " +
                                     FromBytes(hit.message));
    item->setData(kThreadRole, FromBytes(hit.thread));
    item->setData(kNumberRole, hit.number);
    item->setToolTip(FromBytes(hit.message));
    found->addItem(item);
  }
  if (hits.empty()) found->addItem("Nothing found");
  if (hits.size() >= kLimit) found->addItem(QString("Only the first %1 shown").arg(kLimit));
  dock_->show();
}

QListWidget* SearchPane::FoundList() {
  if (found_ != nullptr) return found_;
  dock_ = new QDockWidget("Found", window_);
  dock_->setObjectName("FoundDock");
  dock_->setFeatures(QDockWidget::DockWidgetClosable);
  found_ = new QListWidget(dock_);
  found_->setObjectName("Found");
  dock_->setWidget(found_);
  window_->addDockWidget(Qt::RightDockWidgetArea, dock_);
  QObject::connect(found_, &QListWidget::itemActivated, found_, [this](QListWidgetItem* item) { Choose(item); });
  QObject::connect(found_, &QListWidget::itemClicked, found_, [this](QListWidgetItem* item) { Choose(item); });
  return found_;
}

void SearchPane::Choose(QListWidgetItem* item) {
  // The lines "Nothing found" and "Only the first ... shown" name no message.
  if (item == nullptr || !item->data(kNumberRole).isValid() || !on_chosen) return;
  on_chosen(ToBytes(item->data(kThreadRole).toString()), item->data(kNumberRole).toInt());
}

}  // namespace vek::window::qt
