/*
 * Ties the message and thread editors to the form's draft. MessageEdit forwards double-clicks, and
 * printable keys typed while it is read-only, to callbacks. It paints a hint while read-only and
 * marks characters Encodable rejects while editable. WritingPane copies user edits into
 * form_.Thread.text and form_.MSG.text and calls DraftChanged. Refresh pushes the form back into
 * the widgets with refreshing_ set, so signals raised during the refresh are not passed on as the
 * user's edits.
 */
#include "window/qt/writing_pane.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>

#include "window/qt/palette_colours.h"
#include "window/qt/text_codec.h"

namespace vek::window::qt {

// ----- MessageEdit -----

const char MessageEdit::kDisplayHint[] = "Double-click to write a reply";

MessageEdit::MessageEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // Tab moves on to Add instead of typing a tab into the message.
  setTabChangesFocus(true);
  setPlaceholderText("Write your message here. Ctrl+Enter sends it, Esc leaves without sending.");
  connect(this, &QPlainTextEdit::textChanged, this, [this] { MarkUnencodable(); });
}

void MessageEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  if (on_double_click) on_double_click();
}

void MessageEdit::keyPressEvent(QKeyEvent* event) {
  // A key counts as typing only when it yields a printable character without Ctrl, Alt or Meta, so
  // shortcuts such as Ctrl+C leave a shown message shown.
  const bool typed = !event->text().isEmpty() && event->text()[0].isPrint() &&
                     !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (isReadOnly() && typed && on_typing_while_shown) on_typing_while_shown();
  QPlainTextEdit::keyPressEvent(event);
}

void MessageEdit::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) MarkUnencodable();
}

void MessageEdit::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  // The hint is painted only while the box is read-only, at its bottom right inside a 4 by 2 pixel
  // inset.
  if (!isReadOnly()) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.drawText(viewport()->rect().adjusted(4, 2, -4, -2), Qt::AlignRight | Qt::AlignBottom, kDisplayHint);
}

void MessageEdit::MarkUnencodable() {
  // Characters that would become "?" when sent are marked where they stand.
  QList<QTextEdit::ExtraSelection> marks;
  // A read-only box gets an empty list, which clears any marks left from editing.
  if (!isReadOnly()) {
    const QString text = toPlainText();
    for (int i = 0; i < text.size(); ++i) {
      uint point = text[i].unicode();
      int length = 1;
      // A surrogate pair is tested as one code point and marked over both characters; a high
      // surrogate at the very end is tested alone.
      if (text[i].isHighSurrogate() && i + 1 < text.size()) {
        point = QChar::surrogateToUcs4(text[i], text[i + 1]);
        length = 2;
      }
      if (!Encodable(point)) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(document());
        mark.cursor.setPosition(i);
        mark.cursor.setPosition(i + length, QTextCursor::KeepAnchor);
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(ErrorColour(palette()));
        mark.format.setBackground(ErrorTint(palette()));
        mark.format.setToolTip("Not in the board's code page: sent as \"?\"");
        marks.append(mark);
      }
      // Steps past the low surrogate of a pair so it is not tested by itself.
      i += length - 1;
    }
  }
  setExtraSelections(marks);
}

// ----- WritingPane -----

WritingPane::WritingPane(QWidget* client, Window& form)
    : thread(new QLineEdit(client)), message(new MessageEdit(client)), form_(form) {
  thread->setObjectName("Thread");
  message->setObjectName("MSG");
  message->setToolTip(FromBytes(form_.MSG.tooltip));
  thread->setAccessibleName("Current thread");
  message->setAccessibleName("Message");
  thread->setPlaceholderText("Thread of your post (a new name starts a new thread)");
  thread->setToolTip("The thread your post goes to; type a new name to start a new thread");
  QObject::connect(thread, &QLineEdit::textEdited, thread, [this](const QString& text) {
    form_.Thread.text = ToBytes(text);
    if (!refreshing_) form_.DraftChanged();
    if (on_edited) on_edited();
  });
  QObject::connect(message, &QPlainTextEdit::textChanged, message, [this] {
    // Here changes made by Refresh are dropped entirely, because setPlainText in Refresh raises
    // textChanged with the form's own text.
    if (refreshing_) return;
    form_.MSG.text = ToBoxText(message->toPlainText());
    form_.DraftChanged();
    if (on_edited) on_edited();
  });
}

void WritingPane::Refresh(const ScreenScale& scale) {
  refreshing_ = true;
  // A widget is written only when its text differs from the form, so an unchanged box is not reset
  // under the user's cursor.
  if (ToBytes(thread->text()) != form_.Thread.text) thread->setText(FromBytes(form_.Thread.text));
  scale.Place(thread, form_.Thread);
  if (ToBoxText(message->toPlainText()) != form_.MSG.text) message->setPlainText(FromBoxText(form_.MSG.text));
  message->setReadOnly(form_.MSG.locked);
  scale.Place(message, form_.MSG);
  refreshing_ = false;
}

int WritingPane::UnencodableCount() const {
  return qt::UnencodableCount(message->toPlainText()) + qt::UnencodableCount(thread->text());
}

}  // namespace vek::window::qt
