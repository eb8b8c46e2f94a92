#include "status/status_log.h"

#include "file/activity_log.h"
#include "platform/env.h"
#include "platform/log_line.h"
#include "status/module_state.h"

namespace vek::status {

void StartStatusLog(bool keepPrevious) {
  Env& env = CurrentEnv();
  StartLogFile(env, env.ProgramFolder() + "\\STATUS.log", keepPrevious);
  StatusModule().StatusLogOn = true;
}

void WriteStatusLog(const std::string& text) {
  if (StatusModule().StatusLogOn) file::WriteLog("STATUS.log", text);
}

}  // namespace vek::status
