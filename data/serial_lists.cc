#include "data/serial_lists.h"

#include "data/caches.h"
#include "data/io_log.h"
#include "data/line_format.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "data/query.h"
#include "data/rewrite.h"
#include "data/serial_probe.h"
#include "data/set.h"
#include "data/snapshot.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/lines.h"
#include "platform/text.h"

namespace vek::data {
namespace {

FileStatus StatusOf(Env& env, const std::string& path) {
  return path.empty() ? FileStatus() : env.Stat(path);
}

// The first serial from `first` upward whose Query is blank.
int32_t FirstFreeFrom(const std::string& name, const std::string& base_key, int32_t first) {
  int32_t n = first;
  while (!Query(name, base_key + std::to_string(n)).empty()) ++n;
  return n;
}

// Whether `key` (a trimmed key as stored) names a serial 1..last of the list under
// `base_key` as Query matches keys: the base key without its leading spaces, in any
// letter case, then the serial's digits.
bool NamesListSerial(const std::string& key, const std::string& base_key, int32_t last) {
  const size_t lead = base_key.find_first_not_of(' ');
  const std::string prefix = lead == std::string::npos ? "" : base_key.substr(lead);
  if (key.size() <= prefix.size() || !EqualNoCase(std::string_view(key).substr(0, prefix.size()), prefix)) return false;
  const std::string digits = key.substr(prefix.size());
  if (digits[0] == '0' || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  return std::stoll(digits) <= last;
}

// The serial that a key accepted by NamesListSerial names.
int32_t SerialNumberOf(const std::string& key, const std::string& base_key) {
  const size_t lead = base_key.find_first_not_of(' ');
  const size_t prefix = lead == std::string::npos ? 0 : base_key.size() - lead;
  return static_cast<int32_t>(std::stoll(key.substr(prefix)));
}

// FindSerial in a databank's content.
std::string LastKeyHolding(std::string_view content, const std::string& base_key, const std::string& value) {
  const NoCaseSearcher base(TrimView(base_key));
  const std::string_view wanted = TrimView(value);
  std::string result;
  LineScanner scanner(content);
  std::string_view line;
  while (scanner.Next(line)) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = TrimView(line.substr(0, equals));
    if (EqualTrimmedNoCase(line.substr(equals + 1), wanted) && base.FoundIn(key)) result = std::string(key);
  }
  return result;
}

// RemoveSerialValue's change to a databank's content, made from the list as the content
// holds it: the serial that holds the value (FindSerial's key where that is a serial of
// the list whose first line holds it, else the highest such serial) takes the last
// serial's value in its first line, and every line of the last serial goes, as the
// standard method removes a key. The content unchanged when the list does not hold the
// value.
std::string WithoutSerialValue(std::string_view content, const std::string& path, const std::string& base_key,
                               const std::string& value) {
  DataState& state = DataModule();
  const SerialLines lines(state.CachingOff ? nullptr : &state.serial_passes, path, content, base_key);
  const int32_t last = lines.FirstFreeFrom(1) - 1;
  auto holds = [&](int32_t n) { return n >= 1 && n <= last && EqualTrimmedNoCase(lines.Value(n), value); };
  const std::string found = LastKeyHolding(content, base_key, value);
  int32_t holder = NamesListSerial(found, base_key, last) ? SerialNumberOf(found, base_key) : 0;
  if (!holds(holder)) {
    holder = last;
    while (holder >= 1 && !holds(holder)) --holder;
  }
  if (holder < 1) return std::string(content);
  const std::string last_key = Trim(base_key + std::to_string(last));
  const std::string moved = lines.Value(last);
  const int64_t holder_line = holder == last ? -1 : lines.LineStart(holder);
  std::string fresh;
  fresh.reserve(content.size());
  LineScanner scanner(content);
  std::string_view line;
  size_t start = 0;
  while (scanner.Next(line, start)) {
    if (!KeptByStandardMethod(line, last_key)) continue;
    if (static_cast<int64_t>(start) == holder_line) {
      fresh.append(line.substr(0, line.find('=') + 1));
      fresh += moved;
    } else {
      fresh.append(line);
    }
    fresh += "\r\n";
  }
  return fresh;
}

// The key of the serial in 1..last whose value equals `value` (trimmed, any letter case),
// the highest one when several do; "" when none does.
std::string SerialKeyHolding(const std::string& name, const std::string& base_key, const std::string& value,
                             int32_t last) {
  for (int32_t n = last; n >= 1; --n) {
    const std::string key = base_key + std::to_string(n);
    if (EqualTrimmedNoCase(Query(name, key), value)) return key;
  }
  return "";
}

}  // namespace

namespace {

// NextSerial's answer and the status of the file version it holds for (exists false
// when that is not known).
struct SerialAnswer {
  int32_t serial = 0;
  FileStatus at;
};

SerialAnswer NextSerialAnswer(const std::string& name, const std::string& base_key) {
  const DataState& state = DataModule();
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  SerialAnswer answer;
  if (state.CachingOff) {
    answer.serial = ProbeFirstFreeSerial(name, base_key, &answer.at);
    return answer;
  }
  // One status serves the serial cache and, when that misses, the probe.
  const FileStatus before = StatusOf(env, path);
  if (before.IsOrdinaryFile() && LookupSerialCache(name, StampOf(before).view(), base_key, &answer.serial)) {
    return {answer.serial, before};
  }
  answer.serial = ProbeFirstFreeSerial(name, base_key, &answer.at, &before);
  // Where the probe cannot tell, the status is taken after it: a probe that met an
  // empty serial line removed it.
  const FileStatus status = answer.at.exists ? answer.at : StatusOf(env, path);
  if (status.IsOrdinaryFile()) FillSerialCache(name, StampOf(status).view(), base_key, answer.serial);
  return answer;
}

// How often AppendSerial looks for the first free serial again when other writers took
// the one it found before it could write.
constexpr int kAppendAttempts = 1000;

}  // namespace

int32_t NextSerial(const std::string& name, const std::string& base_key) {
  return NextSerialAnswer(name, base_key).serial;
}

void AppendSerial(const std::string& name, const std::string& base_key, const std::string& value) {
  CheckEntry(base_key, value);
  DataState& state = DataModule();
  if (state.IOLogOn) WriteIOLog("Database " + name + " Append serial [" + base_key + "] [" + value + "]");
  // A blank value would leave no used serial behind: there is nothing to store.
  if (TrimView(value).empty()) return;
  const std::string path = ResolveDatabankPath(name);
  int32_t serial = 0;
  for (int attempt = 1;; ++attempt) {
    const SerialAnswer answer = NextSerialAnswer(name, base_key);
    // Under the databank's lock: the serial found is still the first free one, either
    // because the file is the version it was found in, or as the content shows.
    const auto still_first_free = [&](std::string_view content, const FileStatus& status) {
      if (answer.at.exists && FileVersion::Of(status) == FileVersion::Of(answer.at)) return true;
      const SerialLines lines(state.CachingOff ? nullptr : &state.serial_passes, path, content, base_key);
      return lines.FirstFreeFrom(1) == answer.serial;
    };
    if (SetNewKey(name, base_key + std::to_string(answer.serial), value, still_first_free)) {
      serial = answer.serial;
      break;
    }
    if (attempt == kAppendAttempts) {
      throw VekError(ErrorKind::kFileInUse, name, "other writers kept taking the next free serial");
    }
    // Another process wrote first, or what this one kept of the file has not kept up
    // with it: the next look reads the file afresh.
    state.snapshots.Drop(path);
    ForgetSerialCache(name, base_key);
  }
  if (state.CachingOff || state.WriteCachingOff) return;
  // The serial after this one may already be in use (a list with a gap), so the next
  // free serial is verified before it is cached. The first probe is answered by the
  // write cache, the next ones by the databank snapshot. The answer is cached only when
  // the file stayed one version meanwhile: another process may have appended. The value
  // is stored by now, so a failure here only leaves the next serial uncached (and is
  // logged): reported as a failure, it would have the caller store the value twice.
  try {
    Env& env = CurrentEnv();
    const FileStatus before = StatusOf(env, path);
    const int32_t next = FirstFreeFrom(name, base_key, serial);
    const FileStatus after = StatusOf(env, path);
    if (after.IsOrdinaryFile() && before.IsOrdinaryFile() && FileVersion::Of(before) == FileVersion::Of(after)) {
      FillSerialCache(name, StampOf(after).view(), base_key, next);
    }
  } catch (const std::exception& error) {
    ForgetSerialCache(name, base_key);
    LogSideFailure("Cannot verify the next free serial of [" + path + "] after appending to it", error);
  }
}

void SimpleAddSerial(const std::string& name, const std::string& base_key, const std::string& value,
                     int32_t number) {
  const std::string key = Trim(base_key) + std::to_string(number);
  CheckEntry(key, value);
  const std::string path = ResolveDatabankPath(name);
  const std::string line = key + "=" + value;
  // One rewrite removes the key's lines and appends the new one, so the key is never
  // left without a line or with two.
  const RewriteResult result = RewriteThroughSwap(
      name, path, [&key](std::string_view kept) { return KeptByStandardMethod(kept, key); }, line);
  const int file_number = result.rewritten ? result.new_file_number : AppendDatabankLine(path, line).file_number;
  if (DataModule().IOLogOn) {
    WriteIOLog("Database " + name + " serial " + std::to_string(file_number) + " SimpleAddSerial [" + base_key +
               "], [" + value + "]");
  }
}

std::string FindSerial(const std::string& name, const std::string& base_key, const std::string& value) {
  Env& env = CurrentEnv();
  std::string result;
  int file_number = 0;
  const std::string path = ResolveDatabankPath(name);
  if (!path.empty() && env.FileExists(path)) {
    std::string content;
    {
      auto file = env.OpenForReading(path);
      file_number = file->number();
      content = file->ReadAll();
    }
    result = LastKeyHolding(content, base_key, value);
  }
  if (DataModule().IOLogOn) {
    WriteIOLog("Database " + name + " serial " + std::to_string(file_number) + " FindSerial ==>> [" + result + "]");
  }
  return result;
}

int32_t FindSerialNumber(const std::string& name, const std::string& base_key, const std::string& value) {
  const std::string key = FindSerial(name, base_key, value);
  if (key.size() <= base_key.size()) return 0;
  return LeadingInteger(std::string_view(key).substr(base_key.size()));
}

void RemoveSerialValue(const std::string& name, const std::string& base_key, const std::string& value) {
  const int32_t last = NextSerial(name, base_key) - 1;
  if (last == 0) return;
  const std::string last_key = base_key + std::to_string(last);
  // FindSerial's key can lie outside the list (its base key match is a substring
  // match) or be a repeated key whose first line, the one Query reads, holds another
  // value; only a serial of the list that holds the value may be replaced.
  std::string holder = FindSerial(name, base_key, value);
  if (!NamesListSerial(holder, base_key, last) || !EqualTrimmedNoCase(Query(name, holder), value)) {
    holder = SerialKeyHolding(name, base_key, value, last);
  }
  if (holder.empty()) return;
  // One rewrite, so that the list is never left with the last value twice; it works from
  // the list as the databank holds it under the lock.
  const std::string path = ResolveDatabankPath(name);
  const RewriteResult result = RewriteWholeDatabank(
      name, path, [&](const std::string& old) { return WithoutSerialValue(old, path, base_key, value); });
  if (!DataModule().IOLogOn || !result.rewritten) return;
  WriteIOLog("Database " + name + " serial " + std::to_string(result.new_file_number) + " RemoveSerialValue [" +
             base_key + "] [" + value + "]");
  WriteIOLog("Swap serial " + std::to_string(result.swap_file_number) + " RemoveSerialValue");
}

void RemoveAllSerials(const std::string& name, const std::string& base_key) {
  const std::string path = ResolveDatabankPath(name);
  const NoCaseSearcher base(TrimView(base_key));
  const RewriteResult result = RewriteThroughSwap(
      name, path,
      [&base](std::string_view line) {
        const size_t equals = line.find('=');
        return equals == std::string_view::npos || !base.FoundIn(TrimView(line.substr(0, equals)));
      },
      "");
  if (!DataModule().IOLogOn) return;
  if (!result.rewritten) {
    WriteIOLog("Database " + name + " serial 0 RemoveAllSerials [" + base_key + "] DATABANK NOT FOUND!!");
    return;
  }
  WriteIOLog("Database " + name + " serial " + std::to_string(result.new_file_number) + " RemoveAllSerials [" +
             base_key + "]");
  WriteIOLog("Swap serial " + std::to_string(result.swap_file_number) + " RemoveAllSerials");
}

}  // namespace vek::data
