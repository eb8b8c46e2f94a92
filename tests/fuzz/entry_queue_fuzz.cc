// The queue's top entry in an interface file of any bytes: ReadTopEntry and
// DeleteTopEntry do what a plain reading of the lines says and leave no file behind;
// two entries written with any texts come back one by one, each whole.
//
// Input: first text NUL second text NUL the interface file's content.
#include <cstdint>
#include <string>

#include "file/entry_queue.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/plain_reading.h"

namespace {

using namespace vek;
using namespace vek::fuzz;

const char kQueue[] = "C:\\Q\\Input";

std::string ReadTop() {
  std::string path = kQueue;
  return file::ReadTopEntry(path);
}

void DeleteTop() {
  std::string path = kQueue;
  file::DeleteTopEntry(path);
}

// Only the interface file itself, and nothing of the queue's in the temporary folder.
void CheckNothingLeft(const std::string& when) {
  for (const std::string& name : FolderNames("C:\\Q")) ExpectEqual("a file beside the queue " + when, "Input", name);
  for (const std::string& name : FolderNames("C:\\TEMP")) {
    if (name.compare(0, 4, "QFT.") == 0) Fail("a swap file left " + when, "", name);
  }
}

void CheckTopEntry(const std::string& content) {
  WriteFileAt(kQueue, content, 5000);
  ExpectEqual("ReadTopEntry", PlainTopEntry(content), ReadTop());
  DeleteTop();
  ExpectEqual("the file after DeleteTopEntry", PlainAfterTopEntry(content), Host().ReadFile(kQueue));
  CheckNothingLeft("after DeleteTopEntry");
}

// What reading an entry written with `text` gives: its lines, each ended by CR LF, a
// line that would pass for a header with one space in front.
std::string AsRead(const std::string& text) {
  const std::string asWritten = text + "\r\n";
  std::string read;
  for (const std::string_view line : PlainLines(asWritten)) {
    if (PlainIsHeader(line)) read += ' ';
    read.append(line);
    read += "\r\n";
  }
  return read;
}

void CheckWrittenEntries(const std::string& first, const std::string& second) {
  WriteFileAt(kQueue, "", 5000);
  std::vector<std::string> written;
  for (const std::string& text : {first, second}) {
    if (PlainTrim(text).empty()) continue;  // nothing is written
    std::string path = kQueue;
    file::WriteEntry(path, text);
    written.push_back(text);
  }
  for (const std::string& text : written) {
    ExpectEqual("an entry read back", AsRead(text), ReadTop());
    DeleteTop();
  }
  ExpectEqual("the queue after every entry was taken", "", Host().ReadFile(kQueue));
  CheckNothingLeft("after the written entries were taken");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields = Fields(data, size, 3);
  Host();
  ResetModules();
  CheckTopEntry(fields[2]);
  CheckWrittenEntries(fields[0], fields[1]);
  return 0;
}
