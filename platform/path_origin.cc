#include "platform/path_origin.h"

#include "platform/text.h"

namespace vek {
namespace {

// On Windows the drives are real and "/" separates folders as "\\" does; on POSIX a
// drive is a folder and a path beginning with "/" is a host path.
#ifdef _WIN32
constexpr bool kDrivesAreReal = true;
constexpr bool kSlashIsOnDriveC = true;
#else
constexpr bool kDrivesAreReal = false;
constexpr bool kSlashIsOnDriveC = false;
#endif

}  // namespace

std::string DescribePathOrigin(const std::string& path,
                               const std::function<std::string(const std::string&)>& get) {
  const bool has_drive = path.size() >= 2 && path[1] == ':' &&
                         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  std::string prefix;
  char letter = 'C';
  if (has_drive) {
    letter = UpperChar(path[0]);
  } else if (!path.empty() && (path[0] == '\\' || (kSlashIsOnDriveC && path[0] == '/'))) {
    prefix = std::string("a path beginning with ") + path[0] + " is on drive C:; ";
  } else if (!path.empty() && path[0] == '/') {
    return "a host path, used as it is";
  } else {
    return "a relative path, from the current folder";
  }
  const std::string variable = std::string("VEK_DRIVE_") + letter;
  if (!get(variable).empty()) return prefix + "drive " + letter + ": is " + variable + "=" + get(variable);
  if (kDrivesAreReal) return prefix + "drive " + letter + ": is itself (" + variable + " is unset)";
  const std::string base = get("XDG_DATA_HOME").empty() ? "~/.local/share" : "$XDG_DATA_HOME";
  return prefix + "drive " + letter + ": is its default folder " + base + "/vek/drives/" + letter + " (" +
         variable + " is unset)";
}

}  // namespace vek
