#include "status/status_log.h"

#include "platform/env.h"
#include "platform/error.h"
#include "platform/files_folder.h"
#include "platform/log_line.h"
#include "status/module_state.h"

namespace vek::status {
namespace {

std::string LogPath(Env& env) { return FilesFolder(env) + "\\STATUS.log"; }

void ReportLogFailure(const std::exception& error) {
  ReportOnce("STATUS.log", std::string("STATUS.log cannot be written, the operations go on: ") + error.what());
}

}  // namespace

void StartStatusLog(bool keep_previous) {
  Env& env = CurrentEnv();
  try {
    StartLogFile(env, LogPath(env), keep_previous);
  } catch (const std::exception& error) {
    ReportLogFailure(error);
  }
  StatusModule().StatusLogOn = true;
}

void WriteStatusLog(const std::string& text) {
  if (!StatusModule().StatusLogOn) return;
  Env& env = CurrentEnv();
  try {
    AppendLogLine(env, LogPath(env), text);
  } catch (const std::exception& error) {
    ReportLogFailure(error);
  }
}

}  // namespace vek::status
