#include "status/entry_source.h"

#include "file/entry_text.h"
#include "status/records.h"

namespace vek::status {

std::string ComposeEntry(std::string* source, const std::string& body) {
  return file::ComposeEntry(source, body, RetrieveLocalID);
}

StringPair ParseEntry(const std::string& text) { return file::ParseEntry(text, RetrieveLocalID); }

}  // namespace vek::status
