#include "status/status_log.h"

#include "platform/env.h"
#include "platform/log_line.h"
#include "status/module_state.h"

namespace vek::status {
namespace {

std::string LogPath(Env& env) { return env.ProgramFolder() + "\\STATUS.log"; }

}  // namespace

void StartStatusLog(bool keep_previous) {
  Env& env = CurrentEnv();
  StartLogFile(env, LogPath(env), keep_previous);
  StatusModule().StatusLogOn = true;
}

void WriteStatusLog(const std::string& text) {
  if (!StatusModule().StatusLogOn) return;
  Env& env = CurrentEnv();
  AppendLogLine(env, LogPath(env), text);
}

}  // namespace vek::status
