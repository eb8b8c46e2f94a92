#pragma once

// The plainest reading of databank and interface files, as the reference the fuzz
// targets hold the real code to: every line split out, every key compared in full, no
// cache, no index, no memo.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace vek::fuzz {

// The lines of a text: each ends at CR LF or at a lone CR (a lone LF belongs to the
// line); the last may lack an end; a text ending with a line end has no line after it.
inline std::vector<std::string_view> PlainLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

inline std::string PlainTrim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

inline bool SameNoCase(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

// A databank entry: the line's text before and after its first "=".
struct PlainEntry {
  bool found = false;
  std::string key;    // trimmed
  std::string value;  // trimmed
};

inline PlainEntry EntryOfLine(std::string_view line) {
  PlainEntry entry;
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return entry;
  entry.found = true;
  entry.key = PlainTrim(line.substr(0, equals));
  entry.value = PlainTrim(line.substr(equals + 1));
  return entry;
}

// The first entry whose trimmed key is the trimmed `key` in any letter case.
inline PlainEntry PlainQuery(std::string_view content, std::string_view key) {
  const std::string wanted = PlainTrim(key);
  for (const std::string_view line : PlainLines(content)) {
    const PlainEntry entry = EntryOfLine(line);
    if (entry.found && SameNoCase(entry.key, wanted)) return entry;
  }
  return PlainEntry();
}

// The number of lines, a last empty line not counted.
inline int32_t PlainLineCount(std::string_view content) {
  const std::vector<std::string_view> lines = PlainLines(content);
  const auto count = static_cast<int32_t>(lines.size());
  return count > 0 && lines.back().empty() ? count - 1 : count;
}

// The entry on line `number` (from 1), or none.
inline PlainEntry PlainEntryOnLine(std::string_view content, int64_t number) {
  const std::vector<std::string_view> lines = PlainLines(content);
  if (number < 1 || number > static_cast<int64_t>(lines.size())) return PlainEntry();
  return EntryOfLine(lines[static_cast<size_t>(number - 1)]);
}

// The trimmed key of the last entry whose untrimmed, non-empty value holds the trimmed
// `text` in any letter case, compared at every position.
inline std::string PlainFindEntry(std::string_view content, std::string_view text) {
  const std::string wanted = UpperCase(PlainTrim(text));
  std::string key;
  for (const std::string_view line : PlainLines(content)) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals + 1 == line.size()) continue;
    const std::string value = UpperCase(line.substr(equals + 1));
    bool holds = false;
    for (size_t at = 0; !holds && at + wanted.size() <= value.size(); ++at) {
      holds = value.compare(at, wanted.size(), wanted) == 0;
    }
    if (holds) key = PlainTrim(line.substr(0, equals));
  }
  return key;
}

// An interface file's header line: its first three characters are "---".
inline bool PlainIsHeader(std::string_view line) { return line.substr(0, 3) == "---"; }

// The text of the top entry: the lines that are not headers, up to the second header,
// each ended by CR LF.
inline std::string PlainTopEntry(std::string_view content) {
  std::string text;
  int headers = 0;
  for (const std::string_view line : PlainLines(content)) {
    if (PlainIsHeader(line) && ++headers == 2) break;
    if (!PlainIsHeader(line)) {
      text.append(line);
      text += "\r\n";
    }
  }
  return text;
}

// The file after its top entry goes: the lines from the second header on, each ended
// by CR LF.
inline std::string PlainAfterTopEntry(std::string_view content) {
  std::string kept;
  int headers = 0;
  for (const std::string_view line : PlainLines(content)) {
    if (PlainIsHeader(line)) ++headers;
    if (headers >= 2) {
      kept.append(line);
      kept += "\r\n";
    }
  }
  return kept;
}

// The texts of every entry, top first: each but the first begins at a header line; the
// first also holds the lines before the first header.
inline std::vector<std::string> PlainEntries(std::string_view content) {
  std::vector<std::string> entries;
  int headers = 0;
  for (const std::string_view line : PlainLines(content)) {
    const bool header = PlainIsHeader(line);
    if (header) ++headers;
    if (entries.empty() || (header && headers >= 2)) entries.emplace_back();
    if (!header) {
      entries.back().append(line);
      entries.back() += "\r\n";
    }
  }
  return entries;
}

}  // namespace vek::fuzz
