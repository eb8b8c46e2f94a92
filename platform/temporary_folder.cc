#include "platform/temporary_folder.h"

#include "platform/error.h"
#include "platform/files_folder.h"

namespace vek {

std::string TemporaryFolderFromEnvironment(Env& env) {
  for (const char* variable : {"VEK", "TEMP", "TMP", "TMPDIR"}) {
    std::string value = env.GetVariable(variable);
    if (value.empty()) continue;
    // Any user could plant or replace the files kept in such a folder.
    if (env.Stat(value).open_to_all) {
      throw VekError(ErrorKind::kPermissionDenied, value,
                     std::string("the temporary folder that ") + variable +
                         " names is refused: every user may write in it and it has no sticky bit",
                     env.HostPath(value));
    }
    return value;
  }
  // A user who cannot write in the program folder still finds a folder to work in.
  const std::string own = env.SystemTemporaryFolder();
  return own.empty() ? FilesFolder(env) : own;
}

}  // namespace vek
