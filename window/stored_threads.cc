#include "window/stored_threads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "platform/lines.h"
#include "platform/text.h"

namespace vek::window {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The thread whose first message is stored under `key`, or "" when `key` does not end
// in "1". Trailing digits make keys ambiguous (Notes11 is message 11 of Notes or message
// 1 of Notes1); ThreadsOfKeys keeps the shorter name.
std::string_view ThreadOfFirstKey(std::string_view key) {
  if (key.size() < 2 || key.back() != '1') return {};
  return key.substr(0, key.size() - 1);
}

// Whether `longer` is `shorter` followed by a message number (digits, no leading zero).
bool ExtendsByNumber(std::string_view longer, std::string_view shorter) {
  if (longer.size() <= shorter.size() || !EqualNoCase(longer.substr(0, shorter.size()), shorter)) {
    return false;
  }
  const std::string_view rest = longer.substr(shorter.size());
  if (rest.front() == '0') return false;
  return std::all_of(rest.begin(), rest.end(), IsDigit);
}

// Names compared in any letter case, held as views into the content: a large board has
// thousands of keys ending in 1, and none of them is copied to be looked up.
struct NoCaseHash {
  size_t operator()(std::string_view name) const {
    const std::array<char, 256>& upper = UpperBytes();
    uint64_t hash = 1469598103934665603ULL;
    for (const char c : name) {
      hash ^= static_cast<unsigned char>(upper[static_cast<unsigned char>(c)]);
      hash *= 1099511628211ULL;
    }
    return static_cast<size_t>(hash);
  }
};
struct NoCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const { return EqualNoCase(a, b); }
};

}  // namespace

// Every thread that has a first message in `content`, in the order of those messages.
std::vector<std::string> ThreadsOfKeys(std::string_view content) {
  std::vector<std::string_view> candidates;
  std::unordered_set<std::string_view, NoCaseHash, NoCaseEqual> seen;
  // The thread of the last candidate kept: a thread's messages mostly follow each other,
  // and a key that is that thread's name followed by a number is one of its later
  // messages, which the check below would drop anyway.
  std::string_view last_thread;
  LineScanner lines(content);
  std::string_view line;
  while (lines.Next(line)) {
    // A line's key runs to its first "="; a line whose key does not end in "1" (most
    // lines) is left at once.
    const void* found = std::memchr(line.data(), '=', line.size());
    if (found == nullptr) continue;
    const size_t equals = static_cast<size_t>(static_cast<const char*>(found) - line.data());
    size_t key_end = equals;
    while (key_end > 0 && line[key_end - 1] == ' ') --key_end;
    if (key_end == 0 || line[key_end - 1] != '1') continue;
    const std::string_view thread = ThreadOfFirstKey(TrimView(line.substr(0, key_end)));
    if (thread.empty() || (!last_thread.empty() && ExtendsByNumber(thread, last_thread))) continue;
    if (TrimView(line.substr(equals + 1)).empty()) continue;
    if (seen.insert(thread).second) {
      candidates.push_back(thread);
      last_thread = thread;
    }
  }
  // A candidate that is a shorter candidate followed by digits is a later message of it.
  std::vector<std::string> threads;
  for (const std::string_view candidate : candidates) {
    std::string_view stem = candidate;
    while (!stem.empty() && IsDigit(stem.back())) stem.remove_suffix(1);
    bool later_message = false;
    for (size_t length = stem.size(); length < candidate.size() && !later_message; ++length) {
      const std::string_view shorter = candidate.substr(0, length);
      later_message = !shorter.empty() && seen.count(shorter) != 0 && ExtendsByNumber(candidate, shorter);
    }
    if (!later_message) threads.emplace_back(candidate);
  }
  return threads;
}

}  // namespace vek::window
