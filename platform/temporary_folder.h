#pragma once

#include <string>

#include "platform/env.h"

namespace vek {

// The temporary folder every program of the cluster falls back to: the first set of the
// environment variables "VEK", "TEMP", "TMP" and "TMPDIR", else the user's own temporary
// folder (SystemTemporaryFolder), else the program folder. A named folder that every user
// may write in without the sticky bit is refused (a permission error).
std::string TemporaryFolderFromEnvironment(Env& env);

}  // namespace vek
