#include "platform/console_text.h"

#include "platform/windows1252.h"

namespace vek {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf16(char32_t character, std::u16string& out) {
  if (character < 0x10000) {
    out += static_cast<char16_t>(character);
    return;
  }
  character -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (character >> 10));
  out += static_cast<char16_t>(0xDC00 + (character & 0x3FF));
}

// The length of the UTF-8 sequence that `lead` opens, or 0 when it opens none.
size_t SequenceLength(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Whether `tail` is the start of a UTF-8 sequence whose remaining bytes are still to come.
bool IsCutSequence(std::string_view tail) {
  const size_t length = SequenceLength(static_cast<unsigned char>(tail[0]));
  if (length <= tail.size()) return false;
  for (size_t i = 1; i < tail.size(); ++i) {
    if ((static_cast<unsigned char>(tail[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace

std::u16string ConsoleTextDecoder::Decode(std::string_view bytes) {
  std::u16string out;
  if (!utf8_) {
    out.reserve(bytes.size());
    for (const char c : bytes) AppendUtf16(Windows1252Character(static_cast<unsigned char>(c)), out);
    return out;
  }
  const std::string text = pending_ + std::string(bytes);
  pending_.clear();
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const int64_t character = DecodeUtf8Character(text, at);
    if (character >= 0) {
      AppendUtf16(static_cast<char32_t>(character), out);
    } else if (IsCutSequence(std::string_view(text).substr(at))) {
      pending_ = text.substr(at);
      break;
    } else {
      out += kReplacement;
      ++at;
    }
  }
  return out;
}

}  // namespace vek
