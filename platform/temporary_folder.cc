#include "platform/temporary_folder.h"

namespace vek {

std::string TemporaryFolderFromEnvironment(Env& env) {
  for (const char* variable : {"VEK", "TEMP", "TMP"}) {
    std::string value = env.GetVariable(variable);
    if (!value.empty()) return value;
  }
  return env.ProgramFolder();
}

}  // namespace vek
