#include "data/io_log.h"

#include "data/module_state.h"
#include "platform/env.h"
#include "platform/log_line.h"

namespace vek::data {
namespace {

std::string LogPath(Env& env) { return env.ProgramFolder() + "\\Database_IO.log"; }

}  // namespace

void WriteIOLog(const std::string& text) {
  Env& env = CurrentEnv();
  AppendLogLine(env, LogPath(env), text);
}

void StartIOLog(bool keepPrevious) {
  Env& env = CurrentEnv();
  StartLogFile(env, LogPath(env), keepPrevious);
  DataModule().IOLogOn = true;
}

}  // namespace vek::data
