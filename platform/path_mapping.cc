#include "platform/path_mapping.h"

#include <algorithm>

#include "platform/text.h"

namespace vek {

std::string MapPathLexically(const std::string& path,
                             const std::function<std::string_view(char)>& drive_folder) {
  const bool has_drive = path.size() >= 2 && path[1] == ':' &&
                         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  std::string_view folder;
  size_t rest = 0;
  if (has_drive) {
    folder = drive_folder(UpperChar(path[0]));
    rest = 2;
  } else if (!path.empty() && path[0] == '\\') {
    folder = drive_folder('C');
  } else {
    std::string mapped = path;
    std::replace(mapped.begin(), mapped.end(), '\\', '/');
    return mapped;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  while (rest < path.size() && (path[rest] == '\\' || path[rest] == '/')) ++rest;
  // One string built in place: this runs for every file the system touches.
  std::string mapped;
  mapped.reserve(folder.size() + 1 + path.size() - rest);
  mapped.append(folder);
  if (rest == path.size()) return mapped;
  mapped += '/';
  const size_t appended = mapped.size();
  mapped.append(path, rest, std::string::npos);
  std::replace(mapped.begin() + static_cast<long>(appended), mapped.end(), '\\', '/');
  return mapped;
}

std::string DriveFolderFromEnvironment(char letter,
                                       const std::function<std::string(const std::string&)>& get) {
  const std::string own = get(std::string("VEK_DRIVE_") + letter);
  if (!own.empty()) return own;
  std::string data_home = get("XDG_DATA_HOME");
  if (data_home.empty()) data_home = get("HOME") + "/.local/share";
  return data_home + "/vek/drives/" + letter;
}

std::string HiddenBeside(const std::string& path, const std::string& suffix) {
  const size_t separator = path.find_last_of("\\/");
  size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  if (separator == std::string::npos && path.size() >= 2 && path[1] == ':') name_start = 2;  // "C:name"
  return path.substr(0, name_start) + "." + path.substr(name_start) + suffix;
}

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
  // Iterative matcher with backtracking to the last "*".
  size_t n = 0, p = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || UpperChar(pattern[p]) == UpperChar(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace vek
