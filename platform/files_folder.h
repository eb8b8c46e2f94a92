#pragma once

#include <functional>
#include <string>

#include "platform/env.h"

// Where a program keeps its own files (its logs, its default queue and databank): beside
// itself, as a program unpacked into a folder of its own does, unless the system refuses
// new files there, as it does for an installed program; then in the user's state folder.
namespace vek {

struct FilesFolderChoice {
  std::string folder;  // a system path
  std::string reason;  // why this folder, for people
};

// Chooses the folder, creating the state folder when it is the one chosen.
FilesFolderChoice ChooseFilesFolder(Env& env);
std::string FilesFolder(Env& env);

// The user's state folder for these programs: $XDG_STATE_HOME/vek, else
// ~/.local/state/vek; on Windows %LOCALAPPDATA%\vek.
std::string StateFolderFromEnvironment(const std::function<std::string(const std::string&)>& get);

}  // namespace vek
