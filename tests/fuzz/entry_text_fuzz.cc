// Parsing entry texts of any bytes: ParseEntry and the relay's ParseAddress either
// decline plainly or give parts that put together make the text again; an entry
// composed from a source and a body parses back into them.
//
// Input: source NUL body NUL text.
#include <cstdint>
#include <string>

#include "file/entry_text.h"
#include "platform/error.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/plain_reading.h"
#include "tools/relay.h"

namespace {

using namespace vek;
using namespace vek::fuzz;

const char kLocalIdentity[] = "NODE1";
const file::LocalIdentity kLocal = [] { return std::string(kLocalIdentity); };

bool HasSourceLine(const std::string& text) { return SameNoCase(std::string_view(text).substr(0, 10), "SET SOURCE"); }

void CheckParse(const std::string& text) {
  StringPair entry;
  try {
    entry = file::ParseEntry(text, kLocal);
  } catch (const VekError& error) {
    // Only a source line without its end or its "=" is refused.
    if (error.kind() != ErrorKind::kInvalidArgument || !HasSourceLine(text)) throw;
    return;
  }
  if (!HasSourceLine(text)) {
    ExpectEqual("the source of a text without a source line", kLocalIdentity, entry.first);
    ExpectEqual("the body of a text without a source line", text, entry.second);
    return;
  }
  if (entry.first.find("\r\n") != std::string::npos || entry.first != PlainTrim(entry.first)) {
    Fail("a source holding a line end or outer spaces from", text, entry.first);
  }
  if (text.find(entry.second) == std::string::npos) Fail("a body that is not part of", text, entry.second);
}

void CheckComposed(std::string source, const std::string& body) {
  if (source.find("\r\n") != std::string::npos) return;  // a source is one line
  const std::string given = PlainTrim(source);
  const std::string composed = file::ComposeEntry(&source, body, kLocal);
  if (PlainTrim(body).empty()) {
    ExpectEqual("an entry composed from a blank body", "", composed);
    return;
  }
  const bool replaced = given.empty() || given == "0.0.0.0";
  const StringPair entry = file::ParseEntry(composed, kLocal);
  ExpectEqual("the source parsed back from " + composed, replaced ? kLocalIdentity : given, entry.first);
  // A body that is trimmed and does not begin or end with CR LF comes back unchanged.
  const bool outer_line_end =
      body.compare(0, 2, "\r\n") == 0 || (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0);
  if (body == PlainTrim(body) && !outer_line_end) ExpectEqual("the body parsed back", body, entry.second);
}

void CheckAddress(const std::string& body) {
  const std::optional<cluster::Address> address = cluster::ParseAddress(body);
  if (!address) return;
  const std::string prefix = address->local ? "DO " : "SENDTO [" + address->node + "]";
  const std::string suffix = ":" + address->message;
  if (!address->local && address->node.find(']') != std::string::npos) Fail("a node holding ]", body, address->node);
  if (body.size() < prefix.size() + suffix.size() || body.compare(0, prefix.size(), prefix) != 0 ||
      body.compare(body.size() - suffix.size(), suffix.size(), suffix) != 0) {
    Fail("an address that does not put the body together again", body, prefix + "|" + suffix);
  }
  const std::string between = body.substr(prefix.size(), body.size() - prefix.size() - suffix.size());
  if (between.find(':') != std::string::npos || PlainTrim(between) != address->application ||
      address->application.empty() || address->application.find_first_of("\r\n") != std::string::npos) {
    Fail("the application of an address in", body, address->application);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields = Fields(data, size, 3);
  CheckParse(fields[2]);
  CheckComposed(fields[0], fields[1]);
  CheckAddress(fields[1]);
  CheckAddress(fields[2]);
  return 0;
}
