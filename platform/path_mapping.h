#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vek {

// Lexical mapping of a system path to a host path, without touching the disk:
// "\" becomes "/"; a leading drive "X:" becomes the drive's folder; a leading separator
// without a drive stands for the root of drive C:; other paths pass unchanged.
// `drive_folder` gives the host folder of a drive letter (upper case), in text that
// stays valid until the call returns.
std::string MapPathLexically(const std::string& path,
                             const std::function<std::string_view(char)>& drive_folder);

// The folder of drive `letter`: $VEK_DRIVE_<letter>, else
// ($XDG_DATA_HOME or ~/.local/share)/vek/drives/<letter>.
std::string DriveFolderFromEnvironment(char letter,
                                       const std::function<std::string(const std::string&)>& get);

// A hidden file beside `path` (a system path): the same folder, so that a rename over
// `path` is one step, and the name "." + the file's name + `suffix`, which listings and
// existence tests never see.
std::string HiddenBeside(const std::string& path, const std::string& suffix);

// Does `name` match a pattern with "*" (any run) and "?" (one character), ignoring case?
bool MatchesWildcard(const std::string& name, const std::string& pattern);

}  // namespace vek
