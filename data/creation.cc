#include "data/creation.h"

#include "data/paths.h"
#include "data/query.h"
#include "data/set.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/write_durability.h"

namespace vek::data {

void CreateDatabank(const std::string& name) {
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  FileStatus status = path.empty() ? FileStatus() : env.Stat(path);
  if (!status.IsOrdinaryFile()) {
    const LocalDateTime now = env.Now();
    // Created exclusively: a databank that another process made meanwhile is kept and
    // repaired below instead of being emptied.
    if (auto file = env.CreateExclusive(path)) {
      file->Append("INTERNAL FLAG = EXISTS!\r\nTDS = " + TimeText(now) + " " + DateText(now) + "\r\n");
      NoteWrite(env, path);
      return;
    }
    status = env.Stat(path);
    if (!status.IsOrdinaryFile()) {
      throw VekError(ErrorKind::kPermissionDenied, path, "a folder or hidden file is in the databank's place");
    }
  }
  // The stamp of the databank as found, before a repair below changes the file.
  const LocalDateTime modified = LocalDateTimeOfEpoch(status.modified_ns);
  if (Query(name, "TDS").empty()) Set(name, "TDS", DateText(modified) + " " + TimeText(modified));
  const std::string flag = Query(name, "INTERNAL FLAG");
  if (flag == "EXISTS!") return;
  // Set takes a value that differs only in letter case as already recorded, so such a
  // flag is removed first and written anew.
  if (EqualTrimmedNoCase(flag, "EXISTS!")) RemoveEntry(name, "INTERNAL FLAG");
  Set(name, "INTERNAL FLAG", "EXISTS!");
}

void DeleteDatabank(const std::string& name) {
  Env& env = CurrentEnv();
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || !env.FileExists(path)) return;
  if (EqualNoCase(Query(name, "Unreal delete"), "YES")) {
    Set(name, "INTERNAL FLAG", "DELETED!");
    return;
  }
  env.DeleteFile(path);
  if (EveryWriteDurable()) env.SyncFolderOf(path);
}

}  // namespace vek::data
