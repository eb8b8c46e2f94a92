#include "platform/path_mapping.h"

#include <algorithm>

#include "platform/text.h"

namespace vek {

namespace {

bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

char MappedDrive(const std::string& path) {
  if (HasDriveLetter(path)) return UpperChar(path[0]);
  if (!path.empty() && path[0] == '\\') return 'C';
  return 0;
}

std::string MapPathLexically(const std::string& path,
                             const std::function<std::string_view(char)>& drive_folder) {
  const char drive = MappedDrive(path);
  if (drive == 0) {
    std::string mapped = path;
    std::replace(mapped.begin(), mapped.end(), '\\', '/');
    return mapped;
  }
  std::string_view folder = drive_folder(drive);
  size_t rest = HasDriveLetter(path) ? 2 : 0;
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

const std::string& RememberedMapping::Map(const std::string& path, std::string_view folder) {
  // The empty path, remembered at first, maps to itself.
  if (path == path_ && folder == folder_) return host_;
  host_ = MapPathLexically(path, [folder](char) { return folder; });
  path_ = path;
  folder_ = folder;
  return host_;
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
