#include "tools/program_setup.h"

#include "data/module_state.h"
#include "file/module_state.h"
#include "platform/env.h"

namespace vek::cluster {

std::string SetTemporaryFolders() {
  Env& env = CurrentEnv();
  std::string folder;
  for (const char* name : {"VEK", "TEMP", "TMP"}) {
    folder = env.GetVariable(name);
    if (!folder.empty()) break;
  }
  if (folder.empty()) folder = env.ProgramFolder();
  data::DataModule().DatabankTempDir = folder;
  file::FileModule().InterfaceTempDir = folder;
  return folder;
}

}  // namespace vek::cluster
