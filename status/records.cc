#include "status/records.h"

#include <cstdio>

#include "data/paths.h"
#include "data/query.h"
#include "data/set.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/text.h"
#include "status/locate.h"
#include "status/module_state.h"
#include "status/status_log.h"

namespace vek::status {
namespace {

std::string QueryStatus(const std::string& key) {
  return data::Query(StatusModule().StatusPath, key);
}

// Is the file at `path` hidden (its name begins with ".") once it is there?
bool NamesAHiddenFile(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return !name.empty() && name[0] == '.';
}

// A hidden file counts as absent to every read: a record written there could never be
// read back, and each write would append it again. Refused before anything is written,
// also when the file is yet to be made.
void SetStatus(const std::string& key, const std::string& value) {
  const std::string& name = StatusModule().StatusPath;
  const std::string path = data::ResolveDatabankPath(name);
  if (NamesAHiddenFile(path)) {
    throw VekError(ErrorKind::kInvalidArgument, path, "the STATUS databank is a hidden file, which reads never see");
  }
  data::Set(name, key, value);
}

const char* Flag(bool value) { return value ? "True" : "False"; }

// The pulse as the log shows it: a blank (or "-") in front, no 0 before the decimal
// point, up to 15 significant digits.
std::string PulseText(double value) {
  char digits[40];
  std::snprintf(digits, sizeof digits, "%.15g", value < 0 ? -value : value);
  std::string text = digits;
  if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return (value < 0 ? "-" : " ") + text;
}

// Registration names the application's own records; the repair program registering
// itself must not be held up (or restarted) by the size guard it is meant to serve.
SizeGuard GuardFor(const std::string& application) {
  return EqualNoCase(application, kRepairApplication) ? SizeGuard::kSkip : SizeGuard::kRun;
}

// One of the application's records, logged as its run `what`.
std::string RetrieveRunRecord(const std::string& application, const std::string& record,
                              const std::string& what) {
  EnsureStatusLocated();
  const std::string value = QueryStatus(application + " " + record);
  WriteStatusLog("Application [" + application + "]'s run " + what + " determined to be [" + value + "]");
  return value;
}

}  // namespace

std::string OwnPathRecord() {
  Env& env = CurrentEnv();
  return env.ProgramFolder() + "\\" + env.ExecutableBaseName() + ".EXE";
}

void RegisterApplication(const std::string& application) {
  // Another process may overwrite the running record now and then; one that it never
  // reads back from (a STATUS that names a hidden file, say) is a failure, not a wait.
  constexpr int kRegistrationAttempts = 100;
  for (int attempt = 1;; ++attempt) {
    EnsureStatusLocated(GuardFor(application));
    Env& env = CurrentEnv();
    SetStatus(application + " running", "Yes");
    SetStatus(application + " last login date", DateText(env.Now()));
    SetStatus(application + " last login time", TimeText(env.Now()));
    const std::string path = OwnPathRecord();
    SetStatus(application + " path", path);
    WriteStatusLog("Registered application [" + application + "] at [" + path + "]");
    // A read-back that fails tells nothing about the records just written: the next
    // attempt writes and reads them again, and only the last attempt's failure is thrown.
    std::string running;
    try {
      running = QueryStatus(application + " running");
    } catch (const VekError&) {
      if (attempt == kRegistrationAttempts) throw;
      env.SleepMilliseconds(kPollSleepMilliseconds);
      continue;
    }
    if (EqualTrimmedNoCase(running, "YES")) return;
    // "unsuccesfull" is spelled as the log readers expect it; keep it as written.
    WriteStatusLog("Registration was unsuccesfull [" + running + "]. Retrying...");
    if (attempt == kRegistrationAttempts) {
      throw VekError(ErrorKind::kIoError, StatusModule().StatusPath,
                     "the registration of " + application + " did not read back after " +
                         std::to_string(kRegistrationAttempts) + " attempts");
    }
    env.SleepMilliseconds(kPollSleepMilliseconds);
  }
}

void UnregisterApplication(const std::string& application) {
  EnsureStatusLocated(GuardFor(application));
  SetStatus(application + " running", "No");
  WriteStatusLog("Unregistered application [" + application + "]");
}

void RegisterAdditionalInformation(const std::string& application, const std::string& name,
                                   const std::string& value) {
  EnsureStatusLocated();
  SetStatus(application + " " + name, value);
  WriteStatusLog("Registered additional information (" + name + ") for [" + application +
                 "]: [" + value + "]");
}

std::string RetrieveAdditionalInformation(const std::string& application,
                                          const std::string& name) {
  EnsureStatusLocated();
  const std::string value = QueryStatus(application + " " + name);
  WriteStatusLog("Retrieved additional information (" + name + ") for [" + application +
                 "]: [" + value + "]");
  return value;
}

std::string RetrieveLocalID() {
  EnsureStatusLocated();
  const std::string value = QueryStatus("Local ID");
  WriteStatusLog("Retrieved local ID as [" + value + "]");
  return value;
}

int32_t RetrievePulse() {
  EnsureStatusLocated();
  double pulse = ReadLeadingNumber(QueryStatus("Pulse"));
  if (pulse == 0) {
    SetStatus("Pulse", "1000");
    pulse = 1000;
  }
  WriteStatusLog("Retrieved VEK Pulse as [" + PulseText(pulse) + "]");
  return RoundHalfEvenToInt32(pulse);
}

bool IsRunning(const std::string& application) {
  EnsureStatusLocated();
  const bool running = EqualTrimmedNoCase(QueryStatus(application + " running"), "YES");
  WriteStatusLog("Determined if [" + application + "] is running as [" + Flag(running) + "]");
  return running;
}

bool IsInstalled(const std::string& application) {
  EnsureStatusLocated();
  const bool installed = !Trim(QueryStatus(application + " path")).empty();
  WriteStatusLog("Determined if [" + application + "] is installed as [" + Flag(installed) +
                 "]");
  return installed;
}

std::string RetrieveRunTime(const std::string& application) {
  return RetrieveRunRecord(application, "last login time", "time");
}

std::string RetrieveRunDate(const std::string& application) {
  return RetrieveRunRecord(application, "last login date", "date");
}

std::string RetrieveRunPath(const std::string& application) {
  return RetrieveRunRecord(application, "path", "path");
}

}  // namespace vek::status
