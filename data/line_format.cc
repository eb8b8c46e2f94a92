#include "data/line_format.h"

#include <cstring>

#include "platform/error.h"
#include "platform/lines.h"
#include "platform/text.h"

namespace vek::data {

std::string KeyOfLine(const std::string& line) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) {
    throw VekError(ErrorKind::kInvalidArgument, "", "no \"=\" in the line \"" + line + "\"");
  }
  return Trim(std::string_view(line).substr(0, equals));
}

std::string ValueOfLine(const std::string& line) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return Trim(line);
  return Trim(std::string_view(line).substr(equals + 1));
}

void CheckEntry(const std::string& key, const std::string& value) {
  if (key.find_first_of("=\r\n") != std::string::npos) {
    throw VekError(ErrorKind::kInvalidArgument, "", "a key cannot hold \"=\" or a line break: \"" + key + "\"");
  }
  if (value.find_first_of("\r\n") != std::string::npos) {
    throw VekError(ErrorKind::kInvalidArgument, "", "a value cannot hold a line break (key \"" + key + "\")");
  }
}

std::string_view EntryLine::Key() const { return TrimView(line.substr(0, equals)); }

std::string_view EntryLine::Value() const { return TrimView(line.substr(equals + 1)); }

bool FindEntryLine(std::string_view content, std::string_view key, EntryLine& found) {
  const std::string_view wanted = TrimView(key);
  LineScanner scanner(content);
  std::string_view line;
  size_t start = 0;
  while (scanner.Next(line, start)) {
    const void* equals = std::memchr(line.data(), '=', line.size());
    if (equals == nullptr) continue;
    const size_t offset = static_cast<const char*>(equals) - line.data();
    if (!EqualTrimmedNoCase(line.substr(0, offset), wanted)) continue;
    found.start = start;
    found.line = line;
    found.equals = offset;
    return true;
  }
  return false;
}

bool EndsWithLineEnd(std::string_view content) {
  if (content.empty() || content.back() == '\r') return true;
  return content.size() >= 2 && content.substr(content.size() - 2) == "\r\n";
}

}  // namespace vek::data
