#include "window/qt/text_codec.h"

#include <QList>

#include "platform/windows1252.h"

namespace vek::window::qt {

QString FromBytes(const std::string& bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  // Every character of the code page lies in the Basic Multilingual Plane.
  for (const char byte : bytes) {
    *out++ = QChar(static_cast<char16_t>(Windows1252Character(static_cast<unsigned char>(byte))));
  }
  return text;
}

std::string ToBytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  // Code point by code point, so that one the code page lacks becomes a single "?".
  for (const uint point : text.toUcs4()) {
    const int byte = Windows1252Byte(point);
    bytes += byte >= 0 ? static_cast<char>(byte) : '?';
  }
  return bytes;
}

bool Encodable(uint point) { return Windows1252Byte(point) >= 0; }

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
