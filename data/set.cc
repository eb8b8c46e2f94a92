#include "data/set.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "data/caches.h"
#include "data/io_log.h"
#include "data/line_format.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "data/rewrite.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/write_durability.h"

namespace vek::data {
namespace {

enum class InPlace { kWritten, kAlreadyRecorded, kNeedsRewrite, kRefused };

// What a write in place did, for the cache and the log.
struct InPlaceWrite {
  InPlace outcome = InPlace::kWritten;
  FileStatus after;  // the databank's status after the call
  int inscribed = 0;
};

// The databank's status once a write has taken effect. The write stands whatever
// follows, so a failure to read the status is logged and leaves it unknown (exists is
// false), which drops the caches of the file instead of failing the write.
FileStatus StatusAfterWrite(const std::string& path, const std::function<FileStatus()>& read) {
  try {
    return read();
  } catch (const std::exception& error) {
    LogSideFailure("Cannot read the status of [" + path + "] after writing it", error);
    return FileStatus();
  }
}

// Deletes the file at `path` if it is empty (one this process created for a write that
// then failed); the failure under way is the one reported, so this one is only logged.
void RemoveIfEmpty(Env& env, const std::string& path) {
  try {
    const FileStatus status = env.Stat(path);
    if (status.IsOrdinaryFile() && status.size == 0) env.DeleteFile(path);
  } catch (const std::exception& error) {
    LogSideFailure("Cannot remove the empty databank [" + path + "] of a failed write", error);
  }
}

// The databank that SetNewKey creates empty for its check: taken away again (under the
// databank's lock, as it is destroyed before the lock) unless a line was appended to it,
// so that a refused or failed SetNewKey leaves no new file.
class CreatedForCheck {
 public:
  CreatedForCheck(Env& env, const std::string& path) : env_(env), path_(path) {}
  ~CreatedForCheck() {
    if (armed_) RemoveIfEmpty(env_, path_);
  }
  CreatedForCheck(const CreatedForCheck&) = delete;
  CreatedForCheck& operator=(const CreatedForCheck&) = delete;
  void Keep() { armed_ = false; }

 private:
  Env& env_;
  const std::string& path_;
  bool armed_ = true;
};

// Keeps the snapshot of `path` in step with bytes this process appended, or drops it
// when the file shows that something else changed too.
void NoteAppend(DataState& state, DatabankSnapshot* snapshot, const std::string& path, const FileStatus& before,
                const FileStatus& after, const std::string& bytes) {
  const bool in_step = snapshot != nullptr && after.IsOrdinaryFile() && after.IsSameFile(before) &&
                      after.size == before.size + static_cast<int64_t>(bytes.size());
  if (in_step) {
    snapshot->Appended(bytes, FileVersion::Of(after));
  } else {
    state.snapshots.Drop(path);
  }
}

// Writes `fresh` over `old` at `offset` in the locked databank. A write that fails
// after putting some of its bytes (cut short by a full disk or a file size limit) gets
// the old bytes put back before its failure is passed on, so that the value stays
// whole: the bytes it puts back are already the file's, so they need no new room.
void Inscribe(LockedFile& locked, const std::string& path, size_t offset, const std::string& old,
              const std::string& fresh) {
  try {
    locked.WriteAt(static_cast<int64_t>(offset), fresh);
  } catch (const VekError& error) {
    // A write that was refused (a read-only file) put nothing.
    if (error.kind() == ErrorKind::kPermissionDenied) throw;
    try {
      locked.WriteAt(static_cast<int64_t>(offset), old);
    } catch (const std::exception& error) {
      LogSideFailure("Cannot put back the old value in [" + path + "] after a failed write", error);
    }
    throw;
  }
}

// The standard method's rewrite. A folder that refuses it is told of with the reason a
// value that fits in place does not need it.
RewriteResult RewriteWithReason(const std::string& name, const std::string& path, const std::string& trimmed_key,
                                const std::string& line) {
  try {
    return RewriteThroughSwap(
        name, path, [&trimmed_key](std::string_view kept) { return KeptByStandardMethod(kept, trimmed_key); }, line);
  } catch (const VekError& error) {
    if (error.kind() != ErrorKind::kPermissionDenied || error.detail().rfind(kFolderNotWritable, 0) != 0) throw;
    std::string detail = error.detail();
    detail.insert(kFolderNotWritable.size(),
                  line.empty() ? " (removing a key rewrites the file)" : " (a longer value rewrites the file)");
    throw VekError(error.kind(), error.path(), detail, error.host_path());
  }
}

// Scans the databank under its lock and appends or inscribes; reports when only a
// rewrite can store the value. Pads `*value` with spaces to the room it is inscribed
// in and adds the methods used to `*methods`. With `still_free`, only a key the file
// lacks is appended, and only when the check agrees; otherwise nothing is written
// (kRefused).
InPlaceWrite WriteInPlace(Env& env, DataState& state, const std::string& path, const std::string& key,
                          std::string* value_in_out, std::string* methods_in_out, const ContentCheck* still_free) {
  std::string& value = *value_in_out;
  std::string& methods = *methods_in_out;
  InPlaceWrite write;
  auto locked = env.LockExistingFile(path);
  std::optional<CreatedForCheck> created;
  if (locked == nullptr && still_free != nullptr) {
    // Created empty first, so that the check below sees what the append meets.
    created.emplace(env, path);
    env.LockFile(path);
    locked = env.LockExistingFile(path);
    if (locked == nullptr) {
      write.outcome = InPlace::kRefused;
      return write;
    }
  }
  if (locked == nullptr) {
    methods += "Appending. ";
    write.after = AppendDatabankLine(path, key + "=" + value).after;
    return write;
  }
  const FileStatus before = locked->StatusWhenLocked();
  DatabankSnapshot* snapshot = nullptr;
  std::optional<VersionContent> content;
  std::string_view view;
  EntryLine entry;
  bool found = false;
  const auto look_up = [&](bool copy_allowed) {
    bool read_now = false;
    content.emplace(state.snapshots, copy_allowed && !state.CachingOff, path, before, [&] {
      read_now = true;
      return locked->ReadAt(0, static_cast<size_t>(before.size));
    });
    snapshot = content->snapshot();
    view = content->content();
    found = content->Find(key, entry);
    return read_now;
  };
  if (before.IsOrdinaryFile()) {
    const bool from_copy = !look_up(true);
    // A kept copy cannot tell a change of the same length that another process made
    // within the same tick of the file's clock: the value's bytes in the file decide
    // before the copy may answer that nothing needs writing.
    if (from_copy && found && EqualTrimmedNoCase(entry.Value(), value) &&
        locked->ReadAt(static_cast<int64_t>(entry.ValueStart()), entry.ValueRoom()) !=
            view.substr(entry.ValueStart(), entry.ValueRoom())) {
      state.snapshots.Drop(path);
      look_up(false);
    }
  }
  if (still_free != nullptr && (found || !(*still_free)(view, before))) {
    write.outcome = InPlace::kRefused;
    return write;
  }
  if (found && EqualTrimmedNoCase(entry.Value(), value)) {
    methods = " Value already recorded. Aborting write.";
    write.outcome = InPlace::kAlreadyRecorded;
    write.after = before;
    return write;
  }

  if (!found) {
    methods += "Appending. ";
    std::string bytes = before.IsOrdinaryFile() && !EndsWithLineEnd(view) ? "\r\n" : "";
    bytes += key + "=" + value + "\r\n";
    env.OpenForAppending(path)->Append(bytes);
    if (created) created->Keep();
    NoteWrite(env, path);
    write.after = StatusAfterWrite(path, [&locked] { return locked->Status(); });
    NoteAppend(state, snapshot, path, before, write.after, bytes);
    return write;
  }

  // Spelled as the log readers expect it; keep it as written.
  methods += "Overwriting existant. ";
  const size_t room = entry.ValueRoom();
  if (value.size() > room) {
    write.outcome = InPlace::kNeedsRewrite;
    return write;
  }
  methods += "Inscribing. ";
  if (value.size() < room) {
    value.append(room - value.size(), ' ');
    methods += "String enlarged (to " + std::to_string(room) + " bytes). ";
  }
  // Only the value's bytes are read and only those that differ are written.
  const size_t offset = entry.ValueStart();
  const std::string expected(view.substr(offset, room));
  const std::string current = locked->ReadAt(static_cast<int64_t>(offset), room);
  size_t first = current.size();
  size_t last = 0;
  for (size_t i = 0; i < current.size(); ++i) {
    if (current[i] == value[i]) continue;
    ++write.inscribed;
    first = std::min(first, i);
    last = i;
  }
  if (write.inscribed > 0) {
    Inscribe(*locked, path, offset + first, current.substr(first, last - first + 1),
             value.substr(first, last - first + 1));
    NoteWrite(env, path);
  }
  write.after = StatusAfterWrite(path, [&locked] { return locked->Status(); });
  const bool in_step = snapshot != nullptr && current == expected && write.after.IsOrdinaryFile() &&
                      write.after.IsSameFile(before) && write.after.size == before.size;
  if (in_step) {
    snapshot->Overwritten(offset, value, FileVersion::Of(write.after));
  } else {
    state.snapshots.Drop(path);
  }
  return write;
}

}  // namespace

bool KeptByStandardMethod(std::string_view line, std::string_view trimmed_key) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return !TrimView(line).empty();
  if (equals > 0 && EqualTrimmedNoCase(line.substr(0, equals), trimmed_key)) return false;
  // Only an empty value makes a line void; a value may itself end in "=" (base64
  // padding, a URL's empty parameter).
  return !TrimView(line.substr(equals + 1)).empty();
}

AppendedLine AppendDatabankLine(const std::string& path, const std::string& line) {
  Env& env = CurrentEnv();
  DataState& state = DataModule();
  // The lock creates a missing databank; an append that then fails takes the empty file
  // away again, so that a failed write leaves no databank where there was none.
  const bool existed = env.Stat(path).exists;
  std::unique_ptr<FileLock> lock;
  AppendedLine appended;
  FileStatus before;
  DatabankSnapshot* snapshot = nullptr;
  std::string bytes;
  try {
    lock = env.LockFile(path);
    before = env.Stat(path);
    if (before.exists && !before.regular) throw NotADatabank(path);
    if (before.IsOrdinaryFile() && before.size > 0) {
      snapshot = state.CachingOff ? nullptr : state.snapshots.Find(path, FileVersion::Of(before));
      const std::string last =
          snapshot != nullptr
              ? snapshot->content().substr(snapshot->content().size() - std::min<size_t>(2, before.size))
              : env.OpenForUpdate(path)->ReadAt(before.size - std::min<int64_t>(2, before.size), 2);
      if (!EndsWithLineEnd(last)) bytes = "\r\n";
    }
    bytes += line + "\r\n";
    auto file = env.OpenForAppending(path);
    appended.file_number = file->number();
    file->Append(bytes);
  } catch (...) {
    if (!existed) RemoveIfEmpty(env, path);
    throw;
  }
  appended.after = StatusAfterWrite(path, [&env, &path] { return env.Stat(path); });
  NoteAppend(state, snapshot, path, before, appended.after, bytes);
  NoteWrite(env, path);
  return appended;
}

namespace {

// Set, or with `still_free` SetNewKey; false only when SetNewKey's check refused.
bool WriteValue(const std::string& name, const std::string& key, std::string* value_in_out,
                const ContentCheck* still_free) {
  std::string& value = *value_in_out;
  if (TrimView(name).empty() || TrimView(key).empty()) return true;
  CheckEntry(key, value);
  DataState& state = DataModule();
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  if (path.empty()) return true;
  if (IsFolderPath(path)) throw NotADatabank(path);
  const bool write_caching = !state.CachingOff && !state.WriteCachingOff;

  std::string methods;
  int new_file_number = 0;
  int swap_file_number = 0;
  int inscribed = 0;
  bool rewrite = TrimView(value).empty();
  bool written = true;
  FileStatus after;
  bool after_known = false;
  if (rewrite) {
    methods += "Removing. ";
  } else {
    // The stamp is needed only when a slot holds this value.
    if (still_free == nullptr && write_caching && WriteCacheHoldsValue(path, key, value)) {
      const FileStatus status = env.Stat(path);
      std::string recorded;
      if (status.IsOrdinaryFile() && LookupWriteCacheForValue(path, StampOf(status).view(), key, value, &recorded)) {
        if (state.IOLogOn) {
          WriteIOLog("Database " + Trim(path) + " Set [" + Trim(key) + "] ==>> DeCached from write cache [" +
                     recorded + "] value already recorded");
        }
        return true;
      }
    }
    const InPlaceWrite write = WriteInPlace(env, state, path, key, &value, &methods, still_free);
    if (write.outcome == InPlace::kRefused) return false;
    rewrite = write.outcome == InPlace::kNeedsRewrite;
    written = write.outcome != InPlace::kAlreadyRecorded;
    inscribed = write.inscribed;
    after = write.after;
    after_known = !rewrite;
  }
  if (rewrite) {
    methods += "Doesn't fit in or is empty (using standard method). ";
    const std::string trimmed_key = Trim(key);
    const std::string line = value.empty() ? "" : trimmed_key + "=" + Trim(value);
    const RewriteResult result = RewriteWithReason(name, path, trimmed_key, line);
    new_file_number = result.new_file_number;
    swap_file_number = result.swap_file_number;
    if (!result.rewritten && !line.empty()) {
      after = AppendDatabankLine(path, line).after;
      after_known = true;
    }
  }
  if (written) ForgetReadCacheKey(path, key);
  if (write_caching) {
    if (!after_known) after = StatusAfterWrite(path, [&env, &path] { return env.Stat(path); });
    if (after.IsOrdinaryFile()) FillWriteCache(path, StampOf(after).view(), key, value);
  }
  if (state.IOLogOn) {
    WriteIOLog("Database " + name + " serial " + std::to_string(new_file_number) + " Set [" + key + "], [" + value +
               "]");
    WriteIOLog(" Methods: " + methods);
    WriteIOLog(" Swap serial " + std::to_string(swap_file_number) + " Set");
    WriteIOLog(" Bytes inscribed " + std::to_string(inscribed));
  }
  return true;
}

}  // namespace

void Set(const std::string& name, const std::string& key, std::string* value_in_out) {
  WriteValue(name, key, value_in_out, nullptr);
}

bool SetNewKey(const std::string& name, const std::string& key, const std::string& value,
               const ContentCheck& still_free) {
  std::string copy = value;
  return WriteValue(name, key, &copy, &still_free);
}

void Set(const std::string& name, const std::string& key, const std::string& value) {
  std::string copy = value;
  Set(name, key, &copy);
}

void RemoveEntry(const std::string& name, const std::string& key) {
  if (DataModule().IOLogOn) WriteIOLog("Database " + name + " serial 0 RemoveEntry [" + key + "]");
  Set(name, key, std::string());
}

}  // namespace vek::data
