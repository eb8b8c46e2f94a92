#include "file/interface_path.h"

#include "data/locations.h"
#include "file/activity_log.h"
#include "file/module_state.h"
#include "platform/env.h"
#include "platform/files_folder.h"

namespace vek::file {

bool NamesItsFolder(const std::string& name) {
  return name.find(':') != std::string::npos || (!name.empty() && name[0] == '/');
}

std::string InProgramFolder(const std::string& name) {
  if (NamesItsFolder(name)) return name;
  return FilesFolder(CurrentEnv()) + "\\" + name;
}

void InitInterfaceAccess() {
  FileState& state = FileModule();
  state.InterfaceInitialising = true;
  data::TakeRecordedTemporaryFolder(&state.InterfaceTempDir);
  if (state.UseLogOn) {
    // "Innitialized" is spelled as the log readers expect it; keep it as written.
    WriteUseLog("Innitialized interface file access with tempdir [" + state.InterfaceTempDir + "]");
    WriteUseLog("   ");
  }
  state.InterfaceInitialising = false;
}

std::string ResolveInterfacePath(const std::string& name) {
  FileState& state = FileModule();
  if (name == state.LastInterfaceName) return state.LastInterfacePath;
  state.LastInterfaceName = name;
  if (state.InterfaceTempDir.empty() && !state.InterfaceInitialising) InitInterfaceAccess();
  const std::string placed = InProgramFolder(name);
  const std::string prefix = !placed.empty() && placed[0] == '\\' ? state.InterfaceTempDir : "";
  state.LastInterfacePath = prefix + placed;
  return state.LastInterfacePath;
}

}  // namespace vek::file
