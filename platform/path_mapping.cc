#include "platform/path_mapping.h"

#include "platform/text.h"

namespace vek {

std::string MapPathLexically(const std::string& path,
                             const std::function<std::string(char)>& drive_folder) {
  std::string rest = path;
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  const bool has_drive = rest.size() >= 2 && rest[1] == ':' &&
                         ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
  std::string base;
  if (has_drive) {
    base = drive_folder(UpperChar(rest[0]));
    rest.erase(0, 2);
  } else if (path.size() >= 1 && path[0] == '\\') {
    base = drive_folder('C');
  } else {
    return rest;
  }
  while (!base.empty() && base.size() > 1 && base.back() == '/') base.pop_back();
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  if (rest.empty()) return base;
  return base + "/" + rest;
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
