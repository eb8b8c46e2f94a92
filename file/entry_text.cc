#include "file/entry_text.h"

#include "platform/error.h"
#include "platform/text.h"

namespace vek::file {
namespace {

const char kCrLf[] = "\r\n";
const char kNullIdentity[] = "0.0.0.0";

bool StartsWithCrLf(const std::string& text) { return text.compare(0, 2, kCrLf) == 0; }

bool EndsWithCrLf(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, kCrLf) == 0;
}

}  // namespace

std::string ComposeEntry(std::string* source, const std::string& body, const LocalIdentity& local_identity) {
  if (TrimView(body).empty()) return "";
  const std::string_view trimmed = TrimView(*source);
  if (trimmed.empty() || trimmed == kNullIdentity) *source = local_identity();
  return "SET SOURCE = " + *source + kCrLf + body;
}

StringPair ParseEntry(const std::string& text, const LocalIdentity& local_identity) {
  if (!EqualNoCase(std::string_view(text).substr(0, 10), "SET SOURCE")) {
    return {local_identity(), text};
  }
  const size_t equals = text.find('=');
  const size_t line_end = text.find(kCrLf);
  if (line_end == std::string::npos || (equals != std::string::npos && equals > line_end)) {
    throw VekError(ErrorKind::kInvalidArgument, "", "the entry has no complete source line");
  }
  // Without "=" the whole first line is the source.
  const size_t source_start = equals == std::string::npos ? 0 : equals + 1;
  StringPair entry;
  entry.first = Trim(std::string_view(text).substr(source_start, line_end - source_start));
  std::string body = Trim(std::string_view(text).substr(line_end + 2));
  if (StartsWithCrLf(body)) body.erase(0, 2);
  if (EndsWithCrLf(body)) body.erase(body.size() - 2);
  entry.second = std::move(body);
  return entry;
}

bool IsPlainNodeName(std::string_view node) {
  for (const char c : node) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '[' || c == ']' || c == ':') return false;
  }
  return true;
}

std::string StripCrLf(std::string* text) {
  if (StartsWithCrLf(*text)) text->erase(0, 2);
  if (EndsWithCrLf(*text)) text->erase(text->size() - 2);
  return Trim(*text);
}

}  // namespace vek::file
