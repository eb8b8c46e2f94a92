#include "window/qt/text_codec.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vek::window::qt {

QString FromBytes(const std::string& bytes) {
  QStringDecoder decoder("windows-1252");
  return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToBytes(const QString& text) {
  QStringEncoder encoder("windows-1252");
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  // Code point by code point, so that one the code page lacks (which the encoder turns
  // into a SUB control) becomes "?" and a real SUB stays itself.
  for (const uint point : text.toUcs4()) {
    const char32_t code = point;
    if (code < 0x80) {
      bytes += static_cast<char>(code);
      continue;
    }
    const QByteArray encoded = encoder(QString::fromUcs4(&code, 1));
    const bool held = !encoder.hasError() && encoded.size() == 1 && encoded[0] != '\x1A';
    encoder.resetState();
    bytes += held ? encoded[0] : '?';
  }
  return bytes;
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
