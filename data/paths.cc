#include "data/paths.h"

#include "data/module_state.h"
#include "platform/env.h"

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

bool IsFolderPath(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

VekError NotADatabank(const std::string& path) {
  return VekError(ErrorKind::kInvalidArgument, path, "a folder or other non-ordinary file, not a databank",
                  CurrentEnv().HostPath(path));
}

}  // namespace vek::data
