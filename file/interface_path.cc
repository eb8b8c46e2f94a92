#include "file/interface_path.h"

#include "data/query.h"
#include "data/set.h"
#include "file/activity_log.h"
#include "file/module_state.h"
#include "platform/env.h"
#include "platform/temporary_folder.h"

namespace vek::file {
namespace {

const char kLocations[] = "C:\\FileLoc";
const char kTemporaryPathKey[] = "Temporary path";

}  // namespace

bool NamesItsFolder(const std::string& name) {
  return name.find(':') != std::string::npos || (!name.empty() && name[0] == '/');
}

std::string InProgramFolder(const std::string& name) {
  if (NamesItsFolder(name)) return name;
  return CurrentEnv().ProgramFolder() + "\\" + name;
}

void InitInterfaceAccess() {
  FileState& state = FileModule();
  Env& env = CurrentEnv();
  state.InterfaceInitialising = true;
  state.InterfaceTempDir = data::Query(kLocations, kTemporaryPathKey);
  const bool recorded = !state.InterfaceTempDir.empty();
  if (!recorded) state.InterfaceTempDir = TemporaryFolderFromEnvironment(env);
  if (!recorded) {
    // A copy: Set may pad the value it is given, and the folder must stay as found.
    const std::string folder = state.InterfaceTempDir;
    data::Set(kLocations, kTemporaryPathKey, folder);
  }
  if (state.UseLogOn) {
    WriteLog(kUseLogName, "Innitialized interface file access with tempdir [" + state.InterfaceTempDir + "]");
    WriteLog(kUseLogName, "   ");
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
