#pragma once

#include <QString>
#include <string>

// The board keeps Windows-1252 bytes; Qt shows Unicode. Text crosses between them only
// here. Characters that Windows-1252 cannot hold become "?".
namespace vek::window::qt {

QString FromBytes(const std::string& bytes);
std::string ToBytes(const QString& text);
// Whether the code page holds the character with this code point.
bool Encodable(uint point);
// How many characters of `text` would become "?".
int UnencodableCount(const QString& text);

// A multi-line text box holds CR LF line ends; Qt's editors use LF.
QString FromBoxText(const std::string& bytes);
std::string ToBoxText(const QString& text);

}  // namespace vek::window::qt
