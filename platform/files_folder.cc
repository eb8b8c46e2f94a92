#include "platform/files_folder.h"

namespace vek {

std::string StateFolderFromEnvironment(const std::function<std::string(const std::string&)>& get) {
#ifdef _WIN32
  return get("LOCALAPPDATA") + "\\vek";
#else
  const std::string state_home = get("XDG_STATE_HOME");
  return (state_home.empty() ? get("HOME") + "/.local/state" : state_home) + "/vek";
#endif
}

FilesFolderChoice ChooseFilesFolder(Env& env) {
  const std::string own = env.ProgramFolder();
  if (env.CanCreateFilesIn(own)) return {own, "the program folder"};
  const std::string state = StateFolderFromEnvironment([&env](const std::string& name) { return env.GetVariable(name); });
  env.CreateFolders(state);
  return {state, "the user's state folder: the program folder " + env.HostPath(own) + " cannot be written"};
}

std::string FilesFolder(Env& env) { return ChooseFilesFolder(env).folder; }

}  // namespace vek
