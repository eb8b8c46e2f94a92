#include "data/entry_scan.h"

#include <cstring>

#include "data/line_format.h"

namespace vek::data {
namespace {

// The length of the whole lines at the start of `held`: up to its last line end that
// more bytes cannot extend (a CR as the last byte may still be followed by its LF).
size_t WholeLinesLength(std::string_view held) {
  if (held.size() < 2) return 0;
  const size_t cr = held.rfind('\r', held.size() - 2);
  if (cr == std::string_view::npos) return 0;
  return held[cr + 1] == '\n' ? cr + 2 : cr + 1;
}

}  // namespace

bool ScanForEntry(ReadableFile& file, std::string_view key, std::string& value, size_t piece) {
  std::string buffer(piece, '\0');
  size_t held = 0;  // bytes at the buffer's start not yet searched, beginning a line
  for (;;) {
    if (held == buffer.size()) buffer.resize(buffer.size() * 2);  // one line fills the buffer
    const size_t got = file.ReadSome(&buffer[held], buffer.size() - held);
    held += got;
    const std::string_view bytes(buffer.data(), held);
    const size_t whole = got == 0 ? held : WholeLinesLength(bytes);
    EntryLine found;
    if (FindEntryLine(bytes.substr(0, whole), key, found)) {
      value = std::string(found.Value());
      return true;
    }
    if (got == 0) return false;
    std::memmove(&buffer[0], &buffer[whole], held - whole);
    held -= whole;
  }
}

}  // namespace vek::data
