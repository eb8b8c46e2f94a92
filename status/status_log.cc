#include "status/status_log.h"

#include "file/activity_log.h"
#include "platform/env.h"
#include "status/module_state.h"

namespace vek::status {

void StartStatusLog(bool keepPrevious) {
  Env& env = CurrentEnv();
  const std::string log = env.ProgramFolder() + "\\STATUS.log";
  const std::string previous = log + ".x";
  if (keepPrevious) {
    if (env.FileExists(previous)) env.DeleteFile(previous);
    if (env.FileExists(log)) env.RenameFile(log, previous);
  } else if (env.FileExists(log)) {
    env.DeleteFile(log);
  }
  StatusModule().StatusLogOn = true;
}

void WriteStatusLog(const std::string& text) {
  if (StatusModule().StatusLogOn) file::WriteLog("STATUS.log", text);
}

}  // namespace vek::status
