#include "data/line_access.h"

#include <unordered_set>

#include "data/caches.h"
#include "data/io_log.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "platform/env.h"
#include "platform/lines.h"
#include "platform/text.h"

namespace vek::data {
namespace {

// The whole content of an existing databank file and the number it was opened under.
struct ReadFile {
  std::string content;
  int file_number = 0;
};

ReadFile ReadWhole(Env& env, const std::string& path) {
  ReadFile read;
  auto file = env.OpenForReading(path);
  read.file_number = file->number();
  read.content = file->ReadAll();
  return read;
}

// Whether the file still shows the version `stamp` was taken from, so that what was
// read may be cached under that stamp.
bool Unchanged(Env& env, const std::string& path, std::string_view stamp, const std::string& content) {
  const FileStatus after = env.Stat(path);
  return after.IsOrdinaryFile() && static_cast<size_t>(after.size) == content.size() && StampOf(after).view() == stamp;
}

}  // namespace

std::string FindEntry(const std::string& name, const std::string& text) {
  Env& env = CurrentEnv();
  std::string result;
  int file_number = 0;
  const std::string path = ResolveDatabankPath(name);
  if (!path.empty() && env.FileExists(path)) {
    const ReadFile read = ReadWhole(env, path);
    file_number = read.file_number;
    const NoCaseSearcher wanted(TrimView(text));
    LineScanner scanner(read.content);
    std::string_view line;
    while (scanner.Next(line)) {
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      // The value is searched untrimmed; a blank text matches any non-empty value.
      const std::string_view value = line.substr(equals + 1);
      if (!value.empty() && wanted.FoundIn(value)) result = Trim(line.substr(0, equals));
    }
  }
  if (DataModule().IOLogOn) {
    WriteIOLog("Database " + name + " serial " + std::to_string(file_number) + " FindEntry [" + text + "] ==>> [" +
               result + "]");
  }
  return result;
}

StringPair QueryByLineNumber(const std::string& name, int32_t line_number) {
  const DataState& state = DataModule();
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || IsFolderPath(path)) return StringPair();
  const FileStatus status = env.Stat(path);
  if (!status.IsOrdinaryFile() || status.size == 0) return StringPair();
  const StampText stamp = StampOf(status);
  StringPair entry;
  if (!state.CachingOff && LookupLineCache(name, stamp.view(), line_number, &entry)) {
    if (state.IOLogOn) {
      WriteIOLog("Database " + name + " Query by linenumber [" + std::to_string(line_number) + "] ==>> DeCached [" +
                 entry.first + " = " + entry.second + "]");
    }
    return entry;
  }

  const ReadFile read = ReadWhole(env, path);
  LineScanner scanner(read.content);
  std::string_view line;
  int32_t lines_read = 0;
  bool found = false;
  bool last_empty = false;
  while (!found && scanner.Next(line)) {
    ++lines_read;
    last_empty = line.empty();
    const size_t equals = line.find('=');
    // A line without "=" is never the answer, so asking for it reads to the end.
    if (lines_read == line_number && equals != std::string_view::npos) {
      entry = {Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
      found = true;
    }
  }
  if (!state.CachingOff && Unchanged(env, path, stamp.view(), read.content)) {
    // Counted as NumberOfLines counts, so that its answer never depends on which of
    // the two filled the slot.
    if (!found) FillLineCountCache(name, stamp.view(), last_empty ? lines_read - 1 : lines_read);
    FillLineCache(name, stamp.view(), line_number, entry);
  }
  if (state.IOLogOn) {
    WriteIOLog("Database " + name + " serial " + std::to_string(read.file_number) + " QueryByLineNumber [" +
               std::to_string(line_number) + "] ==>> [" + entry.first + "=" + entry.second + "]");
  }
  return entry;
}

int32_t NumberOfLines(const std::string& name) {
  const DataState& state = DataModule();
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  const FileStatus status = path.empty() ? FileStatus() : env.Stat(path);
  if (!status.IsOrdinaryFile() || status.size == 0) return 0;
  const StampText stamp = StampOf(status);
  int32_t count = 0;
  if (!state.CachingOff && LookupLineCountCache(name, stamp.view(), &count)) return count;

  const ReadFile read = ReadWhole(env, path);
  LineScanner scanner(read.content);
  std::string_view line;
  bool last_empty = false;
  while (scanner.Next(line)) {
    ++count;
    last_empty = line.empty();
  }
  // A file ending in two line ends has an empty last line, which does not count.
  if (last_empty) --count;
  if (!state.CachingOff && Unchanged(env, path, stamp.view(), read.content)) {
    FillLineCountCache(name, stamp.view(), count);
  }
  if (state.IOLogOn) {
    WriteIOLog("Database " + name + " serial " + std::to_string(read.file_number) + "(number of lines) ==>> [" +
               std::to_string(count) + "]");
  }
  return count;
}

std::vector<StringPair> Entries(const std::string& name) {
  Env& env = CurrentEnv();
  std::vector<StringPair> entries;
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || IsFolderPath(path) || !env.FileExists(path)) return entries;
  const ReadFile read = ReadWhole(env, path);
  std::unordered_set<std::string> seen;
  LineScanner scanner(read.content);
  std::string_view line;
  while (scanner.Next(line)) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key = Trim(line.substr(0, equals));
    // A later line of a key that came before is never what a Query answers.
    if (!seen.insert(UpperCase(key)).second) continue;
    std::string value = Trim(line.substr(equals + 1));
    if (!value.empty()) entries.push_back({std::move(key), std::move(value)});
  }
  return entries;
}

}  // namespace vek::data
