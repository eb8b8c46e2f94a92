#pragma once

#include <string>

#include "platform/string_pair.h"

// The entry texts of file/entry_text.h on this node: a missing or null source stands for
// the "Local ID" record of the STATUS databank.
namespace vek::status {

// file::ComposeEntry with this node's identity (changes `*source` as that does).
std::string ComposeEntry(std::string* source, const std::string& body);

// file::ParseEntry with this node's identity.
StringPair ParseEntry(const std::string& text);

}  // namespace vek::status
