#pragma once

#include <string>

#include "platform/env.h"

namespace vek {

// The temporary folder every program of the cluster falls back to: the first set of the
// environment variables "VEK", "TEMP", "TMP" and "TMPDIR", else the system's temporary
// folder when it can be written, else the program folder.
std::string TemporaryFolderFromEnvironment(Env& env);

}  // namespace vek
