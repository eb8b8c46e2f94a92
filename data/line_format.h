#pragma once

#include <string>
#include <string_view>

// The databank line format: an entry line holds a key and a value separated by the
// line's first "="; readers trim both of spaces. Lines end with CR LF.
namespace vek::data {

// The text before the line's first "=", trimmed. Fails with invalid-argument for a line
// without "=".
std::string KeyOfLine(const std::string& line);

// The text after the line's first "=", trimmed; the whole line, trimmed, when it holds
// no "=".
std::string ValueOfLine(const std::string& line);

// Refuses, with an invalid-argument error, an entry that would not stay one line: a key
// holding "=", CR or LF, or a value holding CR or LF. Writers call it before writing.
void CheckEntry(const std::string& key, const std::string& value);

// One entry line found in a databank's content.
struct EntryLine {
  size_t start = 0;       // byte offset of the line in the content
  std::string_view line;  // the line without its line end
  size_t equals = 0;      // offset of the line's first "=" within the line

  std::string_view Key() const;    // trimmed
  std::string_view Value() const;  // trimmed
  // Where the bytes after the "=" begin in the content, and how many there are up to
  // the line end: the room a value inscribed in place has.
  size_t ValueStart() const { return start + equals + 1; }
  size_t ValueRoom() const { return line.size() - equals - 1; }
};

// The line of `content` that begins at `line_start`, up to its CR (or the content's end).
EntryLine EntryLineAt(std::string_view content, size_t line_start);

// The first entry line of `content` whose trimmed key equals the trimmed `key` in any
// letter case. Lines end as LineScanner reads them.
bool FindEntryLine(std::string_view content, std::string_view key, EntryLine& found);

// Whether `content` is empty or ends with a line end (CR LF or a lone CR).
bool EndsWithLineEnd(std::string_view content);

}  // namespace vek::data
