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

// The drive letter (upper case) whose folder MapPathLexically puts in front of `path`;
// 0 for a path that it passes without one.
char MappedDrive(const std::string& path);

// The last path mapped, with the text of the drive folder it was mapped through. Readers
// ask for one file again and again: while the path and its drive folder's present text
// are the same, the host path is the one built before. A drive folder that changes
// (its variable set anew) maps afresh.
class RememberedMapping {
 public:
  // MapPathLexically of `path` with `folder` as the folder of its drive (MappedDrive;
  // unused for a path without one). The text stays valid until the next call.
  const std::string& Map(const std::string& path, std::string_view folder);

 private:
  std::string path_;
  std::string folder_;
  std::string host_;
};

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
