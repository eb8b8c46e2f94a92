#include "data/line_format.h"

#include <cstring>

#include "platform/error.h"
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

namespace {

// Whether the text would not stay within its part of one entry line: it holds CR or
// LF, or it is a key and holds "=". One pass over the text.
bool BreaksEntryLine(const std::string& text, bool is_key) {
  for (const char c : text) {
    if (c == '\r' || c == '\n' || (is_key && c == '=')) return true;
  }
  return false;
}

}  // namespace

void CheckEntry(const std::string& key, const std::string& value) {
  if (BreaksEntryLine(key, true)) {
    throw VekError(ErrorKind::kInvalidArgument, "", "a key cannot hold \"=\" or a line break: \"" + key + "\"");
  }
  if (BreaksEntryLine(value, false)) {
    throw VekError(ErrorKind::kInvalidArgument, "", "a value cannot hold a line break (key \"" + key + "\")");
  }
}

std::string_view EntryLine::Key() const { return TrimView(line.substr(0, equals)); }

std::string_view EntryLine::Value() const { return TrimView(line.substr(equals + 1)); }

EntryLine EntryLineAt(std::string_view content, size_t line_start) {
  EntryLine entry;
  entry.start = line_start;
  const std::string_view rest = content.substr(line_start);
  const void* end = std::memchr(rest.data(), '\r', rest.size());
  const size_t length = end == nullptr ? rest.size() : static_cast<size_t>(static_cast<const char*>(end) - rest.data());
  entry.line = rest.substr(0, length);
  entry.equals = entry.line.find('=');
  return entry;
}

bool FindEntryLine(std::string_view content, std::string_view key, EntryLine& found) {
  const std::string_view wanted = TrimView(key);
  // A line's key is the text before its first "=": a key holding "=" or a line end
  // matches no line.
  if (wanted.find_first_of("=\r") != std::string_view::npos) return false;
  // Each line is matched from its start (spaces, the key in any letter case, spaces,
  // "=") and left at its first mismatch, so most lines cost one search for their end.
  const std::array<char, 256>& upper = UpperBytes();
  const std::string wanted_upper = UpperCase(wanted);
  const char* const begin = content.data();
  const char* const end = begin + content.size();
  const char* line = begin;
  while (line < end) {
    const char* p = line;
    while (p < end && *p == ' ') ++p;
    size_t matched = 0;
    // The key ends where a space or "=" follows: a line whose key is longer or shorter
    // (the other messages of the same thread) is left after one look.
    const size_t length = wanted_upper.size();
    const bool may_match = static_cast<size_t>(end - p) <= length || p[length] == ' ' || p[length] == '=';
    while (may_match && matched < length && p < end &&
           upper[static_cast<unsigned char>(*p)] == wanted_upper[matched]) {
      ++p;
      ++matched;
    }
    if (may_match && matched == length) {
      while (p < end && *p == ' ') ++p;
      if (p < end && *p == '=') {
        const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p));
        const char* line_end = cr == nullptr ? end : static_cast<const char*>(cr);
        found.start = static_cast<size_t>(line - begin);
        found.line = std::string_view(line, static_cast<size_t>(line_end - line));
        found.equals = static_cast<size_t>(p - line);
        return true;
      }
    }
    const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p));
    if (cr == nullptr) break;
    line = static_cast<const char*>(cr) + 1;
    if (line < end && *line == '\n') ++line;
  }
  return false;
}

bool EndsWithLineEnd(std::string_view content) {
  if (content.empty() || content.back() == '\r') return true;
  return content.size() >= 2 && content.substr(content.size() - 2) == "\r\n";
}

}  // namespace vek::data
