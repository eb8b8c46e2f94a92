#include "platform/log_line.h"

namespace vek {

TimeStamp ReadTimeStamp(Env& env) {
  TimeStamp stamp;
  const float first = env.Timer();
  stamp.fraction = FractionField(first, env.Timer());
  stamp.when = env.Now();
  return stamp;
}

std::string ComposeLogLine(Env& env, const std::string& text) {
  const TimeStamp stamp = ReadTimeStamp(env);
  return FormatLogLine(stamp.when, stamp.fraction, text);
}

void AppendLogLine(Env& env, const std::string& log, const std::string& text) {
  const std::string line = ComposeLogLine(env, text) + "\r\n";
  env.OpenForAppending(log)->Append(line);
}

void StartLogFile(Env& env, const std::string& log, bool keep_previous) {
  if (keep_previous) {
    const std::string previous = log + ".x";
    if (env.FileExists(previous)) env.DeleteFile(previous);
    if (env.FileExists(log)) env.RenameFile(log, previous);
  } else if (env.FileExists(log)) {
    env.DeleteFile(log);
  }
}

}  // namespace vek
