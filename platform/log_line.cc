#include "platform/log_line.h"

namespace vek {

TimeStampFields ReadTimeStampFields(Env& env) {
  TimeStampFields fields;
  const float first = env.Timer();
  fields.fraction = FractionField(first, env.Timer());
  const LocalDateTime now = env.Now();
  fields.date = DateText(now);
  fields.time = TimeText(now);
  return fields;
}

std::string ComposeLogLine(Env& env, const std::string& text) {
  const TimeStampFields fields = ReadTimeStampFields(env);
  return fields.date + " " + fields.time + fields.fraction + "| " + text;
}

}  // namespace vek

namespace vek {

void StartLogFile(Env& env, const std::string& log, bool keepPrevious) {
  if (keepPrevious) {
    const std::string previous = log + ".x";
    if (env.FileExists(previous)) env.DeleteFile(previous);
    if (env.FileExists(log)) env.RenameFile(log, previous);
  } else if (env.FileExists(log)) {
    env.DeleteFile(log);
  }
}

}  // namespace vek
