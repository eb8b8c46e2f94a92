// Reading a databank of any bytes: Query, QueryByLineNumber, NumberOfLines and
// FindEntry answer what a plain reading of the same bytes answers, the second time
// (from the caches) as the first.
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

void CheckReads(const std::string& content, const std::string& key, const std::string& text, int32_t line) {
  using namespace vek;
  using namespace vek::fuzz;
  for (int round = 1; round <= 2; ++round) {
    const std::string when = round == 1 ? " (read)" : " (cached)";
    const StringPair onLine = data::QueryByLineNumber(kBank, line);
    const PlainEntry plainOnLine = PlainEntryOnLine(content, line);
    ExpectEqual("QueryByLineNumber key" + when, plainOnLine.key, onLine.first);
    ExpectEqual("QueryByLineNumber value" + when, plainOnLine.value, onLine.second);
    ExpectEqual("NumberOfLines" + when, std::to_string(PlainLineCount(content)),
                std::to_string(data::NumberOfLines(kBank)));
    ExpectEqual("FindEntry" + when, PlainFindEntry(content, text), data::FindEntry(kBank, text));
  }
  // An empty key asks for nothing.
  const PlainEntry plain = key.empty() ? PlainEntry() : PlainQuery(content, key);
  for (int round = 1; round <= 2; ++round) {
    ExpectEqual(round == 1 ? "Query (read)" : "Query (cached)", plain.value, data::Query(kBank, key));
  }
  // A key found with an empty value is removed on the way (a blank key cannot be
  // written, so it removes nothing either); otherwise the file stays as it was.
  if (plain.found && plain.value.empty() && !PlainTrim(key).empty()) {
    const std::string after = Host().ReadFile(kBank);
    if (PlainQuery(after, key).found) Fail("Query left the empty entry of its key", "", after);
  } else {
    ExpectEqual("Query changed the databank", content, Host().ReadFile(kBank));
  }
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
  return 0;
}
