#include "window/qt/text_codec.h"

#include <QHash>
#include <QStringDecoder>

namespace vek::window::qt {

namespace {

// The code page maps each byte to one character; Qt's decoder builds the table once, so
// converting a text is a lookup per byte rather than a converter per call.
struct CodePage {
  QChar characters[256];
  QHash<char16_t, char> bytes;  // the reverse map, for characters above 0x7F

  CodePage() {
    char all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    QStringDecoder decoder("windows-1252");
    const QString decoded = decoder(QByteArrayView(all, 256));
    for (int i = 0; i < 256; ++i) {
      characters[i] = i < decoded.size() ? decoded[i] : QChar(QChar::ReplacementCharacter);
      // A byte the code page leaves undefined decodes to the replacement character and
      // has no character to come back from.
      if (i >= 0x80 && characters[i] != QChar(QChar::ReplacementCharacter)) {
        bytes.insert(characters[i].unicode(), static_cast<char>(i));
      }
    }
  }
};

const CodePage& Windows1252() {
  static const CodePage page;
  return page;
}

}  // namespace

QString FromBytes(const std::string& bytes) {
  const CodePage& page = Windows1252();
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char byte : bytes) *out++ = page.characters[static_cast<unsigned char>(byte)];
  return text;
}

std::string ToBytes(const QString& text) {
  const CodePage& page = Windows1252();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  // Code point by code point, so that one the code page lacks becomes a single "?".
  for (const uint point : text.toUcs4()) {
    if (point < 0x80) {
      bytes += static_cast<char>(point);
      continue;
    }
    const auto found = point <= 0xFFFF ? page.bytes.constFind(static_cast<char16_t>(point)) : page.bytes.constEnd();
    bytes += found != page.bytes.constEnd() ? found.value() : '?';
  }
  return bytes;
}

bool Encodable(uint point) {
  if (point < 0x80) return true;
  const CodePage& page = Windows1252();
  return point <= 0xFFFF && page.bytes.contains(static_cast<char16_t>(point));
}

int UnencodableCount(const QString& text) {
  int count = 0;
  for (const uint point : text.toUcs4()) count += Encodable(point) ? 0 : 1;
  return count;
}

QString FromBoxText(const std::string& bytes) {
  QString text = FromBytes(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

std::string ToBoxText(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return ToBytes(lines);
}

}  // namespace vek::window::qt
