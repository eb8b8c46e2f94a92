#include "platform/temporary_folder.h"

#include "platform/error.h"
#include "platform/files_folder.h"
#ifndef _WIN32
#include "platform/private_folder_posix.h"
#endif

namespace vek {

namespace {

// The first folder named by "VEK", "TEMP", "TMP" or "TMPDIR", or "".
std::string NamedTemporaryFolder(Env& env) {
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
  return "";
}

}  // namespace

std::string TemporaryFolderFromEnvironment(Env& env) {
  const std::string named = NamedTemporaryFolder(env);
  if (!named.empty()) return named;
  // A user who cannot write in the program folder still finds a folder to work in.
  const std::string own = env.SystemTemporaryFolder();
  return own.empty() ? FilesFolder(env) : own;
}

std::string TemporaryFolderForReading(Env& env) {
  const std::string named = NamedTemporaryFolder(env);
  if (!named.empty()) return named;
#ifdef _WIN32
  // Windows names the user's folder without making anything that lasts.
  const std::string own = env.SystemTemporaryFolder();
#else
  // The host's own folder is named without being made; an Env standing in for the host
  // (a test's) answers for itself.
  const std::string own =
      &env == &HostEnv() ? PrivateTemporaryFolderName([&env](const std::string& name) { return env.GetVariable(name); })
                         : env.SystemTemporaryFolder();
#endif
  return own.empty() ? FilesFolder(env) : own;
}

}  // namespace vek
