#pragma once

#include <string>

// The queue of entries in an interface file. An entry is a header line (a line whose
// first three characters are "---") followed by the lines of its text; programs append
// entries at the end, the owner reads and removes them at the top. Lines end with CR LF
// or a lone CR when read; this layer writes CR LF.
//
// Several processes may use one interface file at once: writers append each entry with
// one write under the file's advisory lock, and DeleteTopEntry replaces the file in one
// rename under the same lock, so no entry is ever lost, duplicated or seen in part, and
// the file is never missing or truncated.
namespace vek::file {

// Appends one entry: the header "--- Entry by QFT Default on " with the date, time and
// fraction, then `text` and CR LF. A text line beginning with "---" is written with one
// space in front, so that it cannot end the entry. An empty (or all-space) text or path
// writes nothing. Changes `*path`: it receives the resolved path.
void WriteEntry(std::string* path, const std::string& text);

// The header line of an entry written now, without its line end: "--- Entry by QFT
// Default on " with the date, time and fraction.
std::string NewHeaderLine();

// The text of the top entry: its lines without the header, each followed by CR LF; ""
// for an empty file or an empty path. A missing file fails with file-not-found.
// Changes `*path`: a non-blank one receives the resolved path.
std::string ReadTopEntry(std::string* path);

// Removes the top entry: everything before the second header line of the file. A
// missing file fails with file-not-found; an empty file is left alone. Swap copies of
// earlier rewrites of a file of this name that no process holds any more (left by a
// rewrite that was killed) are deleted on the way. Changes `*path`: it receives the
// resolved path.
void DeleteTopEntry(std::string* path);

// A name in InterfaceTempDir that no file has yet: "\QFT.", the interface file's name as
// its folder spells it ("" when there is none), ".", a counter and a random number from
// 0 to 4095, both in upper-case hexadecimal, and ".TMP".
std::string SwapFileName(const std::string& path);

}  // namespace vek::file
