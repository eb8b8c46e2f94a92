#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The system's texts are Windows-1252 bytes; a terminal speaks UTF-8. These convert at
// the edge between them.
namespace vek {

// UTF-8 to Windows-1252. Fails with an invalid-argument error naming `what` (e.g.
// "argument 3") and the first character that Windows-1252 cannot hold, or the first byte
// that is not UTF-8.
std::string Utf8ToWindows1252(std::string_view text, const std::string& what);

// Windows-1252 to UTF-8. Never fails: the five bytes that Windows-1252 leaves unassigned
// become the control characters of the same number, which convert back unchanged.
std::string Windows1252ToUtf8(std::string_view text);

// The character of a Windows-1252 byte; the five unassigned bytes give the control
// character of the same number.
char32_t Windows1252Character(unsigned char byte);
// The byte of a character, or -1 when Windows-1252 has none.
int Windows1252Byte(char32_t character);

// Decodes the UTF-8 character that starts at `at`, moving `at` past it; -1, with `at`
// unmoved, for bytes that are not UTF-8 (overlong forms and surrogates included) or a
// character cut off by the end of `text`.
int64_t DecodeUtf8Character(std::string_view text, size_t& at);

// Whether the program's arguments and output are UTF-8: on POSIX the user's locale
// (LC_ALL, LC_CTYPE, LANG), on Windows the ANSI code page.
bool LocaleUsesUtf8();

}  // namespace vek
