/*
 * Builds a warning when the incoming interface file or the board databank, mapped to host paths,
 * lies outside the program's files folder; empty when VEK_DRIVE_C is set or both lie inside.
 */
#include "window/location_warning.h"

#include "platform/files_folder.h"

namespace vek::window {
namespace {

// Host paths separate folders with "/" on POSIX and "\\" on Windows.
bool InsideFolder(const std::string& host_path, const std::string& host_folder) {
  // Example: folder "/home/x/vek" contains "/home/x/vek/board" but neither "/home/x/vekold/board"
  // nor itself; the separator check rules out a bare prefix match.
  return host_path.size() > host_folder.size() && host_path.compare(0, host_folder.size(), host_folder) == 0 &&
         (host_path[host_folder.size()] == '/' || host_path[host_folder.size()] == '\\');
}

}  // namespace

std::string ForeignLocationsWarning(const std::string& interface_file, const std::string& databank, Env& env) {
  // Setting VEK_DRIVE_C turns the warning off entirely.
  if (!env.GetVariable("VEK_DRIVE_C").empty()) return "";
  const std::string program_folder = env.HostPath(FilesFolder(env));
  std::string foreign;
  for (const auto& [what, path] : {std::pair<const char*, const std::string&>{"incoming interface file", interface_file},
                                   {"board databank", databank}}) {
    const std::string host = env.HostPath(path);
    if (InsideFolder(host, program_folder)) continue;
    // Each outside path is named with its host path; two are joined by " and ".
    foreign += std::string(foreign.empty() ? "" : " and ") + "the " + what + " " + path + " (" + host + ")";
  }
  if (foreign.empty()) return "";
  return "C:\\FileLoc (" + env.HostPath("C:\\FileLoc") + ") names " + foreign +
         ", outside this board's program folder " + program_folder +
         ". Another copy of the board that shares drive C: may have written them; give each copy its own "
         "drive C: with VEK_DRIVE_C.";
}

}  // namespace vek::window
