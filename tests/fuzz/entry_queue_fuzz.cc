// The queue's top entries in an interface file of any bytes: ReadTopEntry and
// DeleteTopEntry, and a batch consumer that is stopped after some entries and started
// again, do what a plain reading of the lines says and leave no file behind; two entries
// written with any texts come back one by one, each whole.
//
// Input: first text NUL second text NUL number of entries handled before the batch
// consumer stops (one digit) NUL the interface file's content.
#include <algorithm>
#include <cstdint>
#include <string>

#include "file/entry_batch.h"
#include "file/entry_queue.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/plain_reading.h"

namespace {

using namespace vek;
using namespace vek::fuzz;

const char kQueue[] = "C:\\Q\\Input";

std::string ReadTop() {
  std::string path = kQueue;
  return file::ReadTopEntry(&path);
}

void DeleteTop() {
  std::string path = kQueue;
  file::DeleteTopEntry(&path);
}

const char kProgress[] = "C:\\Q\\.Input.handled";  // the batch consumer's record

// Only the interface file itself (with its lock file, and the batch consumer's record),
// and nothing of the queue's in the temporary folder.
void CheckNothingLeft(const std::string& when) {
  for (const std::string& name : FolderNames("C:\\Q")) {
    if (name != "Input" && name != ".Input.lock" && name != ".Input.handled") {
      Fail("a file beside the queue " + when, "", name);
    }
  }
  for (const std::string& name : FolderNames("C:\\TEMP")) {
    if (name.compare(0, 4, "QFT.") == 0 || name.compare(0, 5, ".QFT.") == 0) Fail("a swap file left " + when, "", name);
  }
}

void CheckTopEntry(const std::string& content) {
  WriteFileAt(kQueue, content, 5000);
  ExpectEqual("ReadTopEntry", PlainTopEntry(content), ReadTop());
  DeleteTop();
  ExpectEqual("the file after DeleteTopEntry", PlainAfterTopEntry(content), Host().ReadFile(kQueue));
  CheckNothingLeft("after DeleteTopEntry");
}

std::string Joined(const std::vector<std::string>& texts, size_t from) {
  std::string joined;
  for (size_t i = from; i < texts.size(); ++i) joined += "[" + texts[i] + "]";
  return joined;
}

std::string TakenTexts(const std::vector<file::TakenEntry>& taken) {
  std::string joined;
  for (const file::TakenEntry& entry : taken) joined += "[" + entry.text + "]";
  return joined;
}

// A batch consumer marks `handled` entries and stops without removing them; the next one
// skips those, marks one more and removes them all with one rewrite.
void CheckBatch(const std::string& content, size_t handled) {
  const std::vector<std::string> entries = PlainEntries(content);
  // A fresh queue: no record of an earlier input's consumer.
  if (Host().Stat(kProgress).exists) Host().DeleteFile(kProgress);
  WriteFileAt(kQueue, content, 5000);
  {
    file::EntryBatch first(kQueue);
    ExpectEqual("entries waiting", std::to_string(entries.size()), std::to_string(first.Waiting()));
    const std::vector<file::TakenEntry> taken = first.Take();
    ExpectEqual("the entries of a first Take", Joined(entries, 0), TakenTexts(taken));
    handled = std::min(handled, taken.size());
    for (size_t i = 0; i < handled; ++i) first.Handled(taken[i]);
  }
  ExpectEqual("the queue after a consumer stopped", content, Host().ReadFile(kQueue));
  file::EntryBatch second(kQueue);
  ExpectEqual("entries waiting after a restart", std::to_string(entries.size() - handled),
              std::to_string(second.Waiting()));
  const std::vector<file::TakenEntry> rest = second.Take();
  ExpectEqual("the entries of a Take after a restart", Joined(entries, handled), TakenTexts(rest));
  ExpectEqual("entries found handled after a restart", std::to_string(handled), std::to_string(second.handled()));
  if (!rest.empty()) {
    second.Handled(rest.front());
    ++handled;
  }
  PendingSyncs nothing_written;
  second.RemoveHandled(nothing_written);
  const std::string after = Host().ReadFile(kQueue);
  if (after.size() > content.size() || content.compare(content.size() - after.size(), after.size(), after) != 0) {
    Fail("the queue after RemoveHandled is not the end of the old one", content, after);
  }
  ExpectEqual("the entries left by RemoveHandled", Joined(entries, handled), Joined(PlainEntries(after), 0));
  ExpectEqual("ReadTopEntry after RemoveHandled", handled < entries.size() ? entries[handled] : "", ReadTop());
  CheckNothingLeft("after RemoveHandled");
}

// What reading an entry written with `text` gives: its lines, each ended by CR LF, a
// line that would pass for a header with one space in front.
std::string AsRead(const std::string& text) {
  const std::string as_written = text + "\r\n";
  std::string read;
  for (const std::string_view line : PlainLines(as_written)) {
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
    file::WriteEntry(&path, text);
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
  const std::vector<std::string> fields = Fields(data, size, 4);
  Host();
  ResetModules();
  CheckTopEntry(fields[3]);
  const bool digit = !fields[2].empty() && fields[2][0] >= '0' && fields[2][0] <= '9';
  CheckBatch(fields[3], digit ? static_cast<size_t>(fields[2][0] - '0') : 0);
  CheckWrittenEntries(fields[0], fields[1]);
  return 0;
}
