#include "tools/program_setup.h"

#include "data/module_state.h"
#include "file/module_state.h"
#include "platform/env.h"
#include "platform/temporary_folder.h"

namespace vek::cluster {

std::string SetTemporaryFolders() {
  const std::string folder = TemporaryFolderFromEnvironment(CurrentEnv());
  data::DataModule().DatabankTempDir = folder;
  file::FileModule().InterfaceTempDir = folder;
  return folder;
}

}  // namespace vek::cluster
