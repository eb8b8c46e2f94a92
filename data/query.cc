#include "data/query.h"

#include "data/caches.h"
#include "data/io_log.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "data/set.h"
#include "platform/env.h"
#include "platform/text.h"

namespace vek::data {

std::string Query(const std::string& name, const std::string& key) {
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
  const std::string stamp = StampOf(status);
  std::string value;
  if (!state.CachingOff && !state.WriteCachingOff && LookupWriteCache(path, stamp, key, &value)) {
    if (state.IOLogOn) {
      WriteIOLog("Database " + Trim(name) + " Query [" + Trim(key) + "] ==>> DeCached from write cache [" +
                 value + "]");
    }
    return value;
  }
  if (!state.CachingOff && LookupReadCache(path, stamp, key, &value)) {
    if (state.IOLogOn) {
      WriteIOLog("Database " + Trim(name) + " Query [" + Trim(key) + "] ==>> DeCached from read cache [" +
                 value + "]");
    }
    return value;
  }
  if (status.size == 0) return "";

  // Find the key's first line: in the snapshot of this file version, else in the file.
  const FileVersion version = FileVersion::Of(status);
  std::string fileNumber;  // shown in the log only when a file was opened
  std::string fillStamp = stamp;
  bool stampKnown = true;
  bool found = false;
  EntryLine entry;
  DatabankSnapshot* snapshot = state.CachingOff ? nullptr : state.Snapshots.Find(path, version);
  std::string content;
  if (snapshot != nullptr) {
    found = snapshot->Find(key, entry);
  } else {
    {
      auto file = env.OpenForReading(path);
      fileNumber = std::to_string(file->number());
      content = file->ReadAll();
    }
    // The content was read after the status was taken: it belongs to that version or
    // a later one, and a later one shows a different status, so the copy can only
    // serve while the file is as read.
    if (!state.CachingOff && content.size() == static_cast<size_t>(version.size)) {
      snapshot = state.Snapshots.Store(path, version, std::move(content));
      found = snapshot->Find(key, entry);
    } else {
      found = FindEntryLine(content, key, entry);
    }
  }
  if (found) value = std::string(entry.Value());
  if (found && value.empty()) {
    RemoveEntry(name, key);
    const FileStatus after = env.Stat(path);
    stampKnown = after.exists;
    if (stampKnown) fillStamp = StampOf(after);
  }
  if (!state.CachingOff && stampKnown) FillReadCache(path, fillStamp, key, value);
  if (state.IOLogOn) {
    WriteIOLog("Database " + Trim(name) + " serial " + fileNumber + " Query [" + Trim(key) + "] ==>> [" + value +
               "]");
  }
  return value;
}

}  // namespace vek::data
