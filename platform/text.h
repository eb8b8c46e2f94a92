#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Byte-string helpers. Texts are Windows-1252 bytes; trimming removes spaces only.
namespace vek {

// Inline: the caches trim every field they compare, on every look-up.
inline std::string_view TrimView(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}
std::string Trim(std::string_view text);

// Upper case in the Windows-1252 code page (letters with accents included).
char UpperChar(char c);
std::string UpperCase(std::string_view text);
// UpperChar of every byte, as a table for byte-by-byte matching.
const std::array<char, 256>& UpperBytes();

// `a` upper-cased equals `b` upper-cased, without trimming or building copies.
bool EqualNoCase(std::string_view a, std::string_view b);
// Trim(a) upper-cased equals Trim(b) upper-cased, without building copies.
bool EqualTrimmedNoCase(std::string_view a, std::string_view b);

// Upper-cased `haystack` contains upper-cased `needle` (an empty needle is found).
bool ContainsNoCase(std::string_view haystack, std::string_view needle);

// ContainsNoCase for one needle and many haystacks, prepared once. Each search takes
// time linear in the haystack's length whatever the two hold (Knuth-Morris-Pratt over
// upper-cased bytes), so a long needle against a long text costs no more than
// reading the text a few times.
class NoCaseSearcher {
 public:
  explicit NoCaseSearcher(std::string_view needle);
  bool FoundIn(std::string_view haystack) const;

 private:
  std::string needle_;  // upper-cased
  // border_[i]: the length of the longest proper prefix of needle_[0..i] that is also
  // its suffix, where a search goes on after a mismatch at i + 1.
  std::vector<size_t> border_;
};

// The number at the start of a text: blanks, tabs and line feeds are skipped wherever
// they stand, reading stops at the first character that cannot continue the number,
// and a text without a leading number reads as 0.
double ReadLeadingNumber(std::string_view text);

// Nearest 32-bit integer, halves to the even neighbour; outside the range fails with
// an overflow error.
int32_t RoundHalfEvenToInt32(double value);

// ReadLeadingNumber followed by RoundHalfEvenToInt32.
int32_t LeadingInteger(std::string_view text);

}  // namespace vek
