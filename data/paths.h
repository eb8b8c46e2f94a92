#pragma once

#include <string>

#include "platform/error.h"

// Databank names and paths: a full path ("C:\FileLoc"), a name beginning with "\" (a file
// in the databank temporary folder) or any other name.
namespace vek::data {

// The file path of a databank name. Remembers the last name and path (unless
// CachingOff); runs InitDatabankAccess first while DatabankTempDir is empty.
std::string ResolveDatabankPath(const std::string& name);

// The one-time set-up: DatabankTempDir from "Temporary path" of C:\FileLoc, else the
// environment's temporary folder (TemporaryFolderFromEnvironment), written back to C:\FileLoc
// when it was missing there; DatabankRunPath := the program folder. Defined with the
// locations databank (locations.cc): it reads and writes that databank through Query and
// Set, which resolve their names here, so this unit names it without depending on them.
void InitDatabankAccess();

// Whether a path names a folder (ends with a separator) rather than a file.
bool IsFolderPath(const std::string& path);

// The error of a write to a databank path where a folder or anything but an ordinary
// file stands (or that names a folder): nothing is written there.
VekError NotADatabank(const std::string& path);

}  // namespace vek::data
