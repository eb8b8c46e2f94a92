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
