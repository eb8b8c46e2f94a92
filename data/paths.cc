#include "data/paths.h"

#include <utility>

#include "data/io_log.h"
#include "data/module_state.h"
#include "data/query.h"
#include "data/set.h"
#include "platform/env.h"
#include "platform/files_folder.h"
#include "platform/temporary_folder.h"

namespace vek::data {

std::string ResolveDatabankPath(const std::string& name) {
  DataState& state = DataModule();
  if (!state.CachingOff && name == state.LastDatabankName) return state.LastDatabankPath;
  if (state.DatabankTempDir.empty() && !state.DatabankInitialising) InitDatabankAccess();
  std::string path;
  if (!state.DatabankRunPath.empty() && name.find(':') == std::string::npos) {
    path = state.DatabankRunPath + "\\";
  }
  path += name;
  if (!path.empty() && path[0] == '\\') path = state.DatabankTempDir + path;
  state.LastDatabankName = name;
  state.LastDatabankPath = path;
  return path;
}

void InitDatabankAccess() {
  DataState& state = DataModule();
  Env& env = CurrentEnv();
  state.DatabankInitialising = true;
  TakeRecordedTemporaryFolder(&state.DatabankTempDir);
  state.DatabankRunPath = FilesFolder(env);
  if (state.IOLogOn) {
    // "Innitialized" is spelled as the log readers expect it; keep it as written.
    WriteIOLog("Innitialized databank access with tempdir [" + state.DatabankTempDir + "], runpath [" +
               state.DatabankRunPath + "]");
    WriteIOLog("   ");
  }
  state.DatabankInitialising = false;
}

void TakeRecordedTemporaryFolder(std::string* folder) {
  *folder = Query("C:\\FileLoc", "Temporary path");
  if (!folder->empty()) return;
  *folder = TemporaryFolderFromEnvironment(CurrentEnv());
  Set("C:\\FileLoc", "Temporary path", *folder);
}

bool IsFolderPath(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

VekError NotADatabank(const std::string& path) {
  return VekError(ErrorKind::kInvalidArgument, path, "a folder or other non-ordinary file, not a databank",
                  CurrentEnv().HostPath(path));
}

}  // namespace vek::data
