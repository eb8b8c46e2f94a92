#include "data/locations.h"

#include "data/io_log.h"
#include "data/module_state.h"
#include "data/paths.h"
#include "data/query.h"
#include "data/set.h"
#include "platform/env.h"
#include "platform/files_folder.h"
#include "platform/temporary_folder.h"

namespace vek::data {

void InitDatabankAccess() {
  DataState& state = DataModule();
  state.DatabankInitialising = true;
  TakeRecordedTemporaryFolder(&state.DatabankTempDir);
  state.DatabankRunPath = FilesFolder(CurrentEnv());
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

}  // namespace vek::data
