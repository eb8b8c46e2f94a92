#pragma once

#include <string>

#include "platform/env.h"

namespace vek {

// The temporary folder every program of the cluster falls back to: the first set of the
// environment variables "VEK", "TEMP", "TMP" and "TMPDIR", else the user's own temporary
// folder (SystemTemporaryFolder), else the program folder. A named folder that every user
// may write in without the sticky bit is refused (a permission error).
std::string TemporaryFolderFromEnvironment(Env& env);

// The same folder for a program that only reads: the user's own temporary folder is
// named, not made, so that reading leaves nothing behind. What is read from a folder
// not made yet is missing, as it would be in an empty one.
std::string TemporaryFolderForReading(Env& env);

}  // namespace vek
