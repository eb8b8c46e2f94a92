#include "tools/kemptor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_set>

#include "data/paths.h"
#include "data/rewrite.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/lines.h"
#include "platform/text.h"
#include "status/locate.h"
#include "status/module_state.h"
#include "status/records.h"

namespace vek::cluster {
namespace {

struct Line {
  std::string text;       // as written out, without its line end
  std::string upper_key;  // empty for a line that is not an entry
  std::string value;
  bool dropped = false;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Year, month, day, hour, minute, second; all zero when unknown (sorts first).
using LoginStamp = std::array<int, 6>;

std::vector<int> NumbersIn(std::string_view text) {
  std::vector<int> numbers;
  size_t i = 0;
  while (i < text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    int value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      value = std::min(value * 10 + (text[i] - '0'), 99999);
      ++i;
    }
    numbers.push_back(value);
  }
  return numbers;
}

// The month of an English three-letter abbreviation (any case), 0 when unknown.
int MonthOfAbbreviation(std::string_view text) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string upper = UpperCase(text);
  for (int i = 0; i < 12; ++i) {
    if (upper == kMonths[i]) return i + 1;
  }
  return 0;
}

// Reads "mm-dd-yyyy" (the registry's login date) or "ddMmmyyyy" (the board's) into
// year, month and day; false when the text is neither.
bool ReadLoginDate(std::string_view text, LoginStamp& stamp) {
  size_t letters = 0;
  while (letters < text.size() && !std::isalpha(static_cast<unsigned char>(text[letters]))) {
    ++letters;
  }
  if (letters < text.size()) {
    size_t end = letters;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
    const int month = MonthOfAbbreviation(text.substr(letters, end - letters));
    const std::vector<int> day = NumbersIn(text.substr(0, letters));
    const std::vector<int> year = NumbersIn(text.substr(end));
    if (month == 0 || day.size() != 1 || year.size() != 1) return false;
    stamp[0] = year[0];
    stamp[1] = month;
    stamp[2] = day[0];
    return true;
  }
  const std::vector<int> numbers = NumbersIn(text);
  if (numbers.size() != 3) return false;
  stamp[0] = numbers[2];
  stamp[1] = numbers[0];
  stamp[2] = numbers[1];
  return true;
}

void ReadLoginTime(std::string_view text, LoginStamp& stamp) {
  const std::vector<int> numbers = NumbersIn(text);
  if (numbers.size() != 3) return;
  stamp[3] = numbers[0];
  stamp[4] = numbers[1];
  stamp[5] = numbers[2];
}

struct Application {
  std::string name;
  std::string upper_prefix;  // the name upper-cased and a blank
  bool running = false;
  LoginStamp login{};
};

int64_t SizeOf(const std::vector<Line>& lines) {
  int64_t size = 0;
  for (const Line& line : lines) {
    if (!line.dropped) size += static_cast<int64_t>(line.text.size()) + 2;
  }
  return size;
}

// The first kept value of the first key that begins with `upper_prefix`.
const std::string* FirstValueWithPrefix(const std::vector<Line>& lines,
                                        const std::string& upper_prefix) {
  for (const Line& line : lines) {
    if (!line.dropped && !line.upper_key.empty() && StartsWith(line.upper_key, upper_prefix)) {
      return &line.value;
    }
  }
  return nullptr;
}

// Blank lines, filler spaces, empty values and repeated keys go.
std::vector<Line> CompactLines(std::string_view content) {
  std::vector<Line> lines;
  std::unordered_set<std::string> seen;
  LineScanner scanner(content);
  std::string_view raw;
  while (scanner.Next(raw)) {
    if (TrimView(raw).empty()) continue;
    const size_t equals = raw.find('=');
    if (equals == std::string_view::npos) {
      lines.push_back({std::string(raw), "", "", false});
      continue;
    }
    const std::string key = Trim(raw.substr(0, equals));
    const std::string value = Trim(raw.substr(equals + 1));
    if (key.empty()) continue;
    std::string upper_key = UpperCase(key);
    // The first line of a key is the one Query reads; an empty value there makes the
    // whole key absent.
    if (!seen.insert(upper_key).second || value.empty()) continue;
    lines.push_back({key + "=" + value, std::move(upper_key), value, false});
  }
  return lines;
}

std::vector<Application> FindApplications(const std::vector<Line>& lines) {
  static const std::string kRunning = " RUNNING";
  std::vector<Application> applications;
  for (const Line& line : lines) {
    if (line.upper_key.size() <= kRunning.size() || !EndsWith(line.upper_key, kRunning)) continue;
    Application application;
    application.name = line.text.substr(0, line.upper_key.size() - kRunning.size());
    application.upper_prefix = line.upper_key.substr(0, application.name.size()) + " ";
    application.running = UpperCase(line.value) == "YES";
    if (const std::string* date =
            FirstValueWithPrefix(lines, application.upper_prefix + "LAST LOGIN DATE")) {
      if (ReadLoginDate(*date, application.login)) {
        if (const std::string* time =
                FirstValueWithPrefix(lines, application.upper_prefix + "LAST LOGIN TIME")) {
          ReadLoginTime(*time, application.login);
        }
      }
    }
    applications.push_back(std::move(application));
  }
  return applications;
}

}  // namespace

StatusShrink ShrinkStatusText(std::string_view content, int64_t limit) {
  std::vector<Line> lines = CompactLines(content);
  StatusShrink result;
  int64_t size = SizeOf(lines);
  if (size > limit) {
    std::vector<Application> applications = FindApplications(lines);
    std::vector<const Application*> candidates;
    for (const Application& application : applications) {
      if (!application.running) candidates.push_back(&application);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Application* a, const Application* b) { return a->login < b->login; });
    auto protected_key = [&applications](const std::string& upper_key) {
      if (upper_key == "LOCAL ID" || upper_key == "PULSE") return true;
      for (const Application& application : applications) {
        if (application.running && StartsWith(upper_key, application.upper_prefix)) return true;
      }
      return false;
    };
    for (const Application* application : candidates) {
      if (size <= limit) break;
      bool dropped_any = false;
      for (Line& line : lines) {
        if (line.dropped || line.upper_key.empty()) continue;
        if (!StartsWith(line.upper_key, application->upper_prefix)) continue;
        if (protected_key(line.upper_key)) continue;
        line.dropped = true;
        size -= static_cast<int64_t>(line.text.size()) + 2;
        dropped_any = true;
      }
      if (dropped_any) result.dropped_applications.push_back(application->name);
    }
  }
  result.text.reserve(static_cast<size_t>(size));
  for (const Line& line : lines) {
    if (line.dropped) continue;
    result.text += line.text;
    result.text += "\r\n";
  }
  return result;
}

namespace {

std::string LocateStatus() {
  status::EnsureStatusLocated(status::SizeGuard::kSkip);
  return status::StatusModule().StatusPath;
}

}  // namespace

RepairResult RepairStatus() {
  RepairResult result;
  // Only a STATUS databank that is there is repaired: on a node not set up, nothing is
  // made (no locations databank, no STATUS location), and what is missing is said.
  if (status::StatusModule().StatusPath.empty()) status::LocateStatusDatabankForReading(status::SizeGuard::kSkip);
  result.status_path = status::StatusModule().StatusPath;
  Env& env = CurrentEnv();
  const std::string path = data::ResolveDatabankPath(result.status_path);
  if (!env.FileExists(path)) {
    const char* const locations = "C:\\FileLoc";
    throw VekError(ErrorKind::kFileNotFound, result.status_path,
                   env.FileExists(locations) ? "no STATUS databank to repair"
                                             : "no STATUS databank to repair, and no locations databank C:\\FileLoc",
                   env.HostPath(result.status_path));
  }
  status::RegisterApplication(status::kRepairApplication);
  try {
    // Registering has written the databank, so it exists from here on.
    result.size_before = env.FileLength(path);
    data::RewriteWholeDatabank(result.status_path, path, [&result](const std::string& old) {
      StatusShrink shrink = ShrinkStatusText(old, status::kGuardLimit);
      result.dropped_applications = std::move(shrink.dropped_applications);
      return std::move(shrink.text);
    });
  } catch (...) {
    // The guard waits for this record; it must not stay "Yes".
    status::UnregisterApplication(status::kRepairApplication);
    throw;
  }
  status::UnregisterApplication(status::kRepairApplication);
  result.size_after = env.FileLength(path);
  result.local_id = status::RetrieveLocalID();
  return result;
}

void InstallKemptor() {
  LocateStatus();
  status::RegisterApplication(status::kRepairApplication);
  status::UnregisterApplication(status::kRepairApplication);
}

std::string DescribeRepair(const RepairResult& result) {
  std::string text = "STATUS databank [" + result.status_path + "] of node [" + result.local_id +
                     "]: " + std::to_string(result.size_before) + " bytes before, " +
                     std::to_string(result.size_after) + " after";
  if (result.dropped_applications.empty()) return text + "; no records dropped";
  text += "; dropped the records of";
  for (size_t i = 0; i < result.dropped_applications.size(); ++i) {
    text += (i == 0 ? " " : ", ") + result.dropped_applications[i];
  }
  return text;
}

}  // namespace vek::cluster
