#pragma once

#include <QString>
#include <string>

// The board keeps Windows-1252 bytes; Qt shows Unicode. Text crosses between them only
// here. Characters that Windows-1252 cannot hold become "?".
namespace vek::window::qt {

QString FromBytes(const std::string& bytes);
std::string ToBytes(const QString& text);

// A multi-line text box holds CR LF line ends; Qt's editors use LF.
QString FromBoxText(const std::string& bytes);
std::string ToBoxText(const QString& text);

}  // namespace vek::window::qt
