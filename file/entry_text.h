#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/string_pair.h"

// The text of an entry: a source line "SET SOURCE = " + node identity + CR LF, then the
// body. The local node's identity stands in for a missing or null ("0.0.0.0") source.
// The identity is kept by the status registry, a layer above this one, so callers pass
// the way to ask for it (status/entry_source.h passes the registry's own).
namespace vek::file {

// Answers the local node's identity; asked only when an entry needs it.
using LocalIdentity = std::function<std::string()>;

// "SET SOURCE = ", `*source` untrimmed, CR LF and `body`; "" for an all-space body.
// Changes `*source`: an empty or null source is replaced by the local identity.
std::string ComposeEntry(std::string* source, const std::string& body, const LocalIdentity& local_identity);

// first = the source, second = the body (trimmed, and at most one CR LF dropped at each
// end). A text without a source line is the local identity's, whole. A source line
// without "=" before its CR LF fails with an invalid-argument error.
StringPair ParseEntry(const std::string& text, const LocalIdentity& local_identity);

// Can `node` stand as a node identity in an address ("SENDTO [node] ...") or a source
// line? Not when it holds "[", "]", ":", or a control character (CR, LF and NUL among
// them): such a name would end the address early and route a reply elsewhere.
bool IsPlainNodeName(std::string_view node);

// Drops one CR LF from the start and then one from the end of `*text` (changing the
// caller's variable) and returns the result trimmed of spaces.
std::string StripCrLf(std::string* text);

}  // namespace vek::file
