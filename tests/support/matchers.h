#pragma once

// Matchers the tests share.
#include <gmock/gmock.h>

#include <regex>
#include <string>

namespace vek::testing {

// The whole text matches an ECMAScript regular expression. GoogleTest's own regex
// matchers use the host's regex engine, which on Windows knows no classes, groups or
// repetition counts; this one reads the same on every host.
MATCHER_P(MatchesRegex, pattern, std::string("matches ") + pattern) {
  return std::regex_match(std::string(arg), std::regex(pattern));
}

}  // namespace vek::testing
