#include "file/activity_log.h"

#include "file/interface_path.h"
#include "file/module_state.h"
#include "platform/env.h"
#include "platform/log_line.h"

namespace vek::file {

void WriteLog(const std::string& name, const std::string& text) {
  std::string path = InProgramFolder(name);
  if (path.find('.') == std::string::npos) path += ".log";
  AppendLogLine(CurrentEnv(), ResolveInterfacePath(path), text);
}

void AppendLine(std::string* path, const std::string& text) {
  *path = ResolveInterfacePath(*path);
  // One write per line, so lines of several processes never interleave.
  CurrentEnv().OpenForAppending(*path)->Append(text + "\r\n");
}

void StartUseLog(bool keep_previous) {
  Env& env = CurrentEnv();
  StartLogFile(env, env.ProgramFolder() + "\\" + kUseLogName, keep_previous);
  FileModule().UseLogOn = true;
}

}  // namespace vek::file
