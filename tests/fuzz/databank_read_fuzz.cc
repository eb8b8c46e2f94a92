// Reading a databank of any bytes: Query, QueryByLineNumber, NumberOfLines and
// FindEntry answer what a plain reading of the same bytes answers, the second time
// (from the caches) as the first; so does Query for the key of every line, found in
// the databank's parsed copy.
//
// Input: key NUL text NUL line number (decimal) NUL the databank's content.
#include <cstdint>
#include <string>

#include "data/line_access.h"
#include "data/query.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/plain_reading.h"

namespace {

const char kBank[] = "C:\\DB\\Bank";

int32_t LineNumberOf(const std::string& digits) {
  int32_t number = 0;
  for (size_t i = 0; i < digits.size() && i < 6; ++i) {
    if (digits[i] < '0' || digits[i] > '9') break;
    number = number * 10 + (digits[i] - '0');
  }
  return number;
}

std::string CheckQuery(const std::string& content, const std::string& key);

void CheckReads(const std::string& content, const std::string& key, const std::string& text, int32_t line) {
  using namespace vek;
  using namespace vek::fuzz;
  for (int round = 1; round <= 2; ++round) {
    const std::string when = round == 1 ? " (read)" : " (cached)";
    const StringPair on_line = data::QueryByLineNumber(kBank, line);
    const PlainEntry plain_on_line = PlainEntryOnLine(content, line);
    ExpectEqual("QueryByLineNumber key" + when, plain_on_line.key, on_line.first);
    ExpectEqual("QueryByLineNumber value" + when, plain_on_line.value, on_line.second);
    ExpectEqual("NumberOfLines" + when, std::to_string(PlainLineCount(content)),
                std::to_string(data::NumberOfLines(kBank)));
    ExpectEqual("FindEntry" + when, PlainFindEntry(content, text), data::FindEntry(kBank, text));
  }
  CheckQuery(content, key);
}

// Query for one key, twice (the second answer may come from the caches). Returns the
// content of the databank after it.
std::string CheckQuery(const std::string& content, const std::string& key) {
  using namespace vek;
  using namespace vek::fuzz;
  // An empty key asks for nothing.
  const PlainEntry plain = key.empty() ? PlainEntry() : PlainQuery(content, key);
  for (int round = 1; round <= 2; ++round) {
    ExpectEqual((round == 1 ? "Query (read) for [" : "Query (cached) for [") + key + "] in the content shown",
                plain.value + "\n" + content, data::Query(kBank, key) + "\n" + content);
  }
  const std::string after = Host().ReadFile(kBank);
  // A key found with an empty value is removed on the way (a blank key cannot be
  // written, so it removes nothing either); otherwise the file stays as it was.
  if (plain.found && plain.value.empty() && !PlainTrim(key).empty()) {
    if (PlainQuery(after, key).found) Fail("Query left the empty entry of its key", "", after);
  } else {
    ExpectEqual("Query changed the databank", content, after);
  }
  return after;
}

// Query for the key of every line in turn, and for it in upper case: after the first
// searches the databank's copy answers through its key index.
void CheckEveryKey(std::string content) {
  using namespace vek::fuzz;
  const std::vector<std::string_view> lines = PlainLines(content);
  std::vector<std::string> keys;
  for (size_t i = 0; i < lines.size() && keys.size() < 40; ++i) {
    const std::string_view line = lines[i];
    const std::string key(line.substr(0, line.find('=')));
    if (key.find_first_of("\r\n") != std::string::npos) continue;
    keys.push_back(key);
    keys.push_back(vek::UpperCase(key));
  }
  for (const std::string& key : keys) content = CheckQuery(content, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vek::fuzz;
  const std::vector<std::string> fields = Fields(data, size, 4);
  const std::string& key = fields[0];
  // Writers refuse a key holding a line end, and Query writes when it removes an empty
  // entry on the way.
  if (key.find_first_of("\r\n") != std::string::npos) return -1;
  Host();
  ResetModules();
  WriteFileAt(kBank, fields[3], 5000);
  CheckReads(fields[3], key, fields[1], LineNumberOf(fields[2]));
  ResetModules();
  CheckEveryKey(Host().ReadFile(kBank));
  return 0;
}
