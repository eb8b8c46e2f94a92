#include "data/io_log.h"

#include "data/module_state.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/files_folder.h"
#include "platform/log_line.h"

namespace vek::data {
namespace {

std::string LogPath(Env& env) { return FilesFolder(env) + "\\Database_IO.log"; }

void ReportLogFailure(const std::exception& error) {
  ReportOnce("Database_IO.log", std::string("Database_IO.log cannot be written, the operations go on: ") +
                                    error.what());
}

}  // namespace

void WriteIOLog(const std::string& text) {
  Env& env = CurrentEnv();
  try {
    AppendLogLine(env, LogPath(env), text);
  } catch (const std::exception& error) {
    ReportLogFailure(error);
  }
}

void LogSideFailure(const std::string& what, const std::exception& error) {
  if (DataModule().IOLogOn) WriteIOLog("!!! " + what + ": " + error.what());
  // Also where the caller looks, whatever the log: a file left behind is never left
  // unsaid. Once per process for each thing that failed.
  ReportOnce(what, what + ": " + error.what());
}

void StartIOLog(bool keep_previous) {
  Env& env = CurrentEnv();
  try {
    StartLogFile(env, LogPath(env), keep_previous);
  } catch (const std::exception& error) {
    ReportLogFailure(error);
  }
  DataModule().IOLogOn = true;
}

}  // namespace vek::data
