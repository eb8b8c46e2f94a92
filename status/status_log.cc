#include "status/status_log.h"

#include "platform/env.h"
#include "platform/log_line.h"
#include "status/module_state.h"

namespace vek::status {
namespace {

std::string LogPath(Env& env) { return env.ProgramFolder() + "\\STATUS.log"; }

}  // namespace

void StartStatusLog(bool keepPrevious) {
  Env& env = CurrentEnv();
  StartLogFile(env, LogPath(env), keepPrevious);
  StatusModule().StatusLogOn = true;
}

void WriteStatusLog(const std::string& text) {
  if (!StatusModule().StatusLogOn) return;
  Env& env = CurrentEnv();
  AppendLogLine(env, LogPath(env), text);
}

}  // namespace vek::status
