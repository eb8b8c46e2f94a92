#include "data/query.h"

#include <optional>

#include "data/caches.h"
#include "data/entry_scan.h"
#include "data/io_log.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "data/set.h"
#include "platform/env.h"
#include "platform/text.h"

namespace vek::data {
namespace {

std::string QueryFor(const std::string& name, const std::string& key, bool keep_copy) {
  if (name.empty() || key.empty()) return "";
  DataState& state = DataModule();
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  // One status serves the existence test, the stamp and the length.
  const FileStatus status = path.empty() ? FileStatus() : env.Stat(path);
  if (!status.IsOrdinaryFile()) {
    if (state.IOLogOn) {
      WriteIOLog("Database " + Trim(name) + " serial  Query [" + Trim(key) + "] ==>> DATABANK NOT FOUND!!");
    }
    return "";
  }
  const StampText stamp = StampOf(status);
  std::string value;
  if (!state.CachingOff && !state.WriteCachingOff && LookupWriteCache(path, stamp.view(), key, &value)) {
    if (state.IOLogOn) {
      WriteIOLog("Database " + Trim(name) + " Query [" + Trim(key) + "] ==>> DeCached from write cache [" +
                 value + "]");
    }
    return value;
  }
  if (!state.CachingOff && LookupReadCache(path, stamp.view(), key, &value)) {
    if (state.IOLogOn) {
      WriteIOLog("Database " + Trim(name) + " Query [" + Trim(key) + "] ==>> DeCached from read cache [" +
                 value + "]");
    }
    return value;
  }
  if (status.size == 0) return "";

  // Find the key's first line: in the copy of this file version, else in the file.
  std::string file_number;  // shown in the log only when a file was opened
  StampText fill_stamp = stamp;
  bool stamp_known = true;
  bool found = false;
  if (keep_copy || (!state.CachingOff && state.snapshots.Find(path, FileVersion::Of(status)) != nullptr)) {
    EntryLine entry;
    VersionContent content(state.snapshots, !state.CachingOff, path, status, [&] {
      auto file = env.OpenForReading(path);
      file_number = std::to_string(file->number());
      return file->ReadAll();
    });
    // A serial list's memo finds a message at once where a search would pass over the
    // lines before it.
    const std::optional<bool> in_list =
        content.snapshot() != nullptr ? FindSerialKey(state.serial_passes, path, content.content(), key, entry)
                                      : std::nullopt;
    found = in_list.has_value() ? *in_list : content.Find(key, entry);
    if (found) value = std::string(entry.Value());
  } else {
    auto file = env.OpenForReading(path);
    file_number = std::to_string(file->number());
    found = ScanForEntry(*file, key, value);
  }
  if (found && value.empty()) {
    RemoveEntry(name, key);
    const FileStatus after = env.Stat(path);
    stamp_known = after.exists;
    if (stamp_known) fill_stamp = StampOf(after);
  }
  if (!state.CachingOff && stamp_known) FillReadCache(path, fill_stamp.view(), key, value);
  if (state.IOLogOn) {
    WriteIOLog("Database " + Trim(name) + " serial " + file_number + " Query [" + Trim(key) + "] ==>> [" + value +
               "]");
  }
  return value;
}

}  // namespace

std::string Query(const std::string& name, const std::string& key) { return QueryFor(name, key, true); }

std::string QueryOnce(const std::string& name, const std::string& key) { return QueryFor(name, key, false); }

}  // namespace vek::data
