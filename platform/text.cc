#include "platform/text.h"

#include <cmath>
#include <cstdlib>

#include "platform/error.h"

namespace vek {

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

char UpperChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 32);
  if (byte < 0x80) return c;
  if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return static_cast<char>(byte - 32);
  switch (byte) {
    case 0x9A: return static_cast<char>(0x8A);  // s caron
    case 0x9C: return static_cast<char>(0x8C);  // oe
    case 0x9E: return static_cast<char>(0x8E);  // z caron
    case 0xFF: return static_cast<char>(0x9F);  // y diaeresis
    default: return c;
  }
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperChar(c);
  return result;
}

const std::array<char, 256>& UpperBytes() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> upper{};
    for (int i = 0; i < 256; ++i) upper[i] = UpperChar(static_cast<char>(i));
    return upper;
  }();
  return table;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const std::array<char, 256>& upper = UpperBytes();
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])]) return false;
  }
  return true;
}

bool EqualTrimmedNoCase(std::string_view a, std::string_view b) { return EqualNoCase(TrimView(a), TrimView(b)); }

bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > haystack.size()) return false;
  return NoCaseSearcher(needle).FoundIn(haystack);
}

NoCaseSearcher::NoCaseSearcher(std::string_view needle) : needle_(UpperCase(needle)), border_(needle_.size(), 0) {
  size_t length = 0;
  for (size_t i = 1; i < needle_.size(); ++i) {
    while (length > 0 && needle_[i] != needle_[length]) length = border_[length - 1];
    if (needle_[i] == needle_[length]) ++length;
    border_[i] = length;
  }
}

bool NoCaseSearcher::FoundIn(std::string_view haystack) const {
  if (needle_.empty()) return true;
  if (needle_.size() > haystack.size()) return false;
  const std::array<char, 256>& upper = UpperBytes();
  size_t matched = 0;
  for (const char raw : haystack) {
    const char c = upper[static_cast<unsigned char>(raw)];
    while (matched > 0 && needle_[matched] != c) matched = border_[matched - 1];
    if (needle_[matched] == c && ++matched == needle_.size()) return true;
  }
  return false;
}

double ReadLeadingNumber(std::string_view text) {
  // Collect the characters of the number, skipping blanks, tabs and line feeds.
  std::string digits;
  enum class Stage { kSign, kInteger, kFraction, kExponentSign, kExponent } stage = Stage::kSign;
  bool mantissa_digits = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    const bool is_digit = c >= '0' && c <= '9';
    if (stage == Stage::kSign) {
      stage = Stage::kInteger;
      if (c == '+' || c == '-') {
        digits += c;
        continue;
      }
    }
    if (stage == Stage::kInteger) {
      if (is_digit) { digits += c; mantissa_digits = true; continue; }
      if (c == '.') { digits += c; stage = Stage::kFraction; continue; }
    }
    if (stage == Stage::kFraction && is_digit) { digits += c; mantissa_digits = true; continue; }
    if ((stage == Stage::kInteger || stage == Stage::kFraction) && mantissa_digits &&
        (c == 'e' || c == 'E' || c == 'd' || c == 'D')) {
      digits += 'e';
      stage = Stage::kExponentSign;
      continue;
    }
    if (stage == Stage::kExponentSign) {
      stage = Stage::kExponent;
      if (c == '+' || c == '-') { digits += c; continue; }
    }
    if (stage == Stage::kExponent && is_digit) { digits += c; continue; }
    break;
  }
  if (!mantissa_digits) return 0.0;
  // An exponent marker without digits does not belong to the number.
  while (!digits.empty() && (digits.back() == 'e' || digits.back() == '+' || digits.back() == '-'))
    digits.pop_back();
  return std::strtod(digits.c_str(), nullptr);
}

int32_t RoundHalfEvenToInt32(double value) {
  const double rounded = std::nearbyint(value);  // default rounding mode: halves to even
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    throw VekError(ErrorKind::kOverflow, "", "number outside the 32-bit range");
  }
  return static_cast<int32_t>(rounded);
}

int32_t LeadingInteger(std::string_view text) {
  return RoundHalfEvenToInt32(ReadLeadingNumber(text));
}

}  // namespace vek
