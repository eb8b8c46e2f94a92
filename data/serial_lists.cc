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
#include "platform/env.h"
#include "platform/lines.h"
#include "platform/text.h"

namespace vek::data {
namespace {

FileStatus StatusOf(Env& env, const std::string& path) {
  return path.empty() ? FileStatus() : env.Stat(path);
}

// The first serial from `first` upward whose Query is blank.
int32_t FirstFreeFrom(const std::string& name, const std::string& baseKey, int32_t first) {
  int32_t n = first;
  while (!Query(name, baseKey + std::to_string(n)).empty()) ++n;
  return n;
}

// Whether `key` (a trimmed key as stored) names a serial 1..last of the list under
// `baseKey` as Query matches keys: the base key without its leading spaces, in any
// letter case, then the serial's digits.
bool NamesListSerial(const std::string& key, const std::string& baseKey, int32_t last) {
  const size_t lead = baseKey.find_first_not_of(' ');
  const std::string prefix = lead == std::string::npos ? "" : baseKey.substr(lead);
  if (key.size() <= prefix.size() || !EqualNoCase(std::string_view(key).substr(0, prefix.size()), prefix)) return false;
  const std::string digits = key.substr(prefix.size());
  if (digits[0] == '0' || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  return std::stoll(digits) <= last;
}

// The key of the serial in 1..last whose value equals `value` (trimmed, any letter case),
// the highest one when several do; "" when none does.
std::string SerialKeyHolding(const std::string& name, const std::string& baseKey, const std::string& value,
                             int32_t last) {
  for (int32_t n = last; n >= 1; --n) {
    const std::string key = baseKey + std::to_string(n);
    if (EqualTrimmedNoCase(Query(name, key), value)) return key;
  }
  return "";
}

}  // namespace

int32_t NextSerial(const std::string& name, const std::string& baseKey) {
  const DataState& state = DataModule();
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  if (!state.CachingOff) {
    const FileStatus status = StatusOf(env, path);
    int32_t serial = 0;
    if (status.IsOrdinaryFile() && LookupSerialCache(name, StampOf(status), baseKey, &serial)) return serial;
  }
  const int32_t next = ProbeFirstFreeSerial(name, baseKey);
  if (!state.CachingOff) {
    // Taken after the probes: a probe that met an empty serial line removed it.
    const FileStatus status = StatusOf(env, path);
    if (status.IsOrdinaryFile()) FillSerialCache(name, StampOf(status), baseKey, next);
  }
  return next;
}

void AppendSerial(const std::string& name, const std::string& baseKey, const std::string& value) {
  CheckEntry(baseKey, value);
  const DataState& state = DataModule();
  if (state.IOLogOn) WriteIOLog("Database " + name + " Append serial [" + baseKey + "] [" + value + "]");
  // A blank value would leave no used serial behind: there is nothing to store.
  if (TrimView(value).empty()) return;
  const int32_t serial = NextSerial(name, baseKey);
  Set(name, baseKey + std::to_string(serial), value);
  if (state.CachingOff || state.WriteCachingOff) return;
  // The serial after this one may already be in use (a list with a gap), so the next
  // free serial is verified before it is cached. The first probe is answered by the
  // write cache, the next ones by the databank snapshot.
  const int32_t next = FirstFreeFrom(name, baseKey, serial);
  Env& env = CurrentEnv();
  const FileStatus status = StatusOf(env, ResolveDatabankPath(name));
  if (status.IsOrdinaryFile()) FillSerialCache(name, StampOf(status), baseKey, next);
}

void SimpleAddSerial(const std::string& name, const std::string& baseKey, const std::string& value,
                     int32_t number) {
  const std::string key = Trim(baseKey) + std::to_string(number);
  CheckEntry(key, value);
  const std::string path = ResolveDatabankPath(name);
  RemoveEntry(name, key);
  const int fileNumber = AppendDatabankLine(path, key + "=" + value).file_number;
  if (DataModule().IOLogOn) {
    WriteIOLog("Database " + name + " serial " + std::to_string(fileNumber) + " SimpleAddSerial [" + baseKey +
               "], [" + value + "]");
  }
}

std::string FindSerial(const std::string& name, const std::string& baseKey, const std::string& value) {
  Env& env = CurrentEnv();
  std::string result;
  int fileNumber = 0;
  const std::string path = ResolveDatabankPath(name);
  if (!path.empty() && env.FileExists(path)) {
    std::string content;
    {
      auto file = env.OpenForReading(path);
      fileNumber = file->number();
      content = file->ReadAll();
    }
    const std::string_view base = TrimView(baseKey);
    const std::string_view wanted = TrimView(value);
    LineScanner scanner(content);
    std::string_view line;
    while (scanner.Next(line)) {
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string_view key = TrimView(line.substr(0, equals));
      if (EqualTrimmedNoCase(line.substr(equals + 1), wanted) && ContainsNoCase(key, base)) {
        result = std::string(key);
      }
    }
  }
  if (DataModule().IOLogOn) {
    WriteIOLog("Database " + name + " serial " + std::to_string(fileNumber) + " FindSerial ==>> [" + result + "]");
  }
  return result;
}

int32_t FindSerialNumber(const std::string& name, const std::string& baseKey, const std::string& value) {
  const std::string key = FindSerial(name, baseKey, value);
  if (key.size() <= baseKey.size()) return 0;
  return LeadingInteger(std::string_view(key).substr(baseKey.size()));
}

void RemoveSerialValue(const std::string& name, const std::string& baseKey, const std::string& value) {
  const int32_t last = NextSerial(name, baseKey) - 1;
  if (last == 0) return;
  const std::string lastKey = baseKey + std::to_string(last);
  if (last == 1) {
    if (EqualTrimmedNoCase(Query(name, lastKey), value)) RemoveEntry(name, lastKey);
    return;
  }
  // FindSerial's key can lie outside the list (its base key match is a substring
  // match) or be a repeated key whose first line, the one Query reads, holds another
  // value; only a serial of the list that holds the value may be replaced.
  std::string holder = FindSerial(name, baseKey, value);
  if (!NamesListSerial(holder, baseKey, last) || !EqualTrimmedNoCase(Query(name, holder), value)) {
    holder = SerialKeyHolding(name, baseKey, value, last);
  }
  if (holder.empty()) return;
  std::string moved = Query(name, lastKey);
  Set(name, holder, moved);
  RemoveEntry(name, lastKey);
}

void RemoveAllSerials(const std::string& name, const std::string& baseKey) {
  const std::string path = ResolveDatabankPath(name);
  const std::string base = Trim(baseKey);
  const RewriteResult result = RewriteThroughSwap(
      name, path,
      [&base](std::string_view line) {
        const size_t equals = line.find('=');
        return equals == std::string_view::npos || !ContainsNoCase(TrimView(line.substr(0, equals)), base);
      },
      "");
  if (!DataModule().IOLogOn) return;
  if (!result.rewritten) {
    WriteIOLog("Database " + name + " serial 0 RemoveAllSerials [" + baseKey + "] DATABANK NOT FOUND!!");
    return;
  }
  WriteIOLog("Database " + name + " serial " + std::to_string(result.newFileNumber) + " RemoveAllSerials [" +
             baseKey + "]");
  WriteIOLog("Swap serial " + std::to_string(result.swapFileNumber) + " RemoveAllSerials");
}

}  // namespace vek::data
