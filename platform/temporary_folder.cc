#include "platform/temporary_folder.h"

namespace vek {

std::string TemporaryFolderFromEnvironment(Env& env) {
  for (const char* variable : {"VEK", "TEMP", "TMP", "TMPDIR"}) {
    std::string value = env.GetVariable(variable);
    if (!value.empty()) return value;
  }
  // A user who cannot write in the program folder still finds a folder to work in.
  const std::string system = env.SystemTemporaryFolder();
  return system.empty() ? env.ProgramFolder() : system;
}

}  // namespace vek
