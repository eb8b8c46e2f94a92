#include "file/activity_log.h"

#include "file/interface_path.h"
#include "file/module_state.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/files_folder.h"
#include "platform/log_line.h"

namespace vek::file {
namespace {

void ReportUseLogFailure(const std::exception& error) {
  ReportOnce(kUseLogName, std::string(kUseLogName) + " cannot be written, the operations go on: " + error.what());
}

}  // namespace

void WriteLog(const std::string& name, const std::string& text) {
  std::string path = InProgramFolder(name);
  if (path.find('.') == std::string::npos) path += ".log";
  AppendLogLine(CurrentEnv(), ResolveInterfacePath(path), text);
}

void WriteUseLog(const std::string& text) {
  try {
    WriteLog(kUseLogName, text);
  } catch (const std::exception& error) {
    ReportUseLogFailure(error);
  }
}

void AppendLine(std::string* path, const std::string& text) {
  *path = ResolveInterfacePath(*path);
  // One write per line, so lines of several processes never interleave.
  CurrentEnv().OpenForAppending(*path)->Append(text + "\r\n");
}

void StartUseLog(bool keep_previous) {
  Env& env = CurrentEnv();
  try {
    StartLogFile(env, FilesFolder(env) + "\\" + kUseLogName, keep_previous);
  } catch (const std::exception& error) {
    ReportUseLogFailure(error);
  }
  FileModule().UseLogOn = true;
}

}  // namespace vek::file
