#pragma once

#include <string>

#include "platform/env.h"

namespace vek {

// The temporary folder every program of the cluster falls back to: the environment
// variable "VEK", else "TEMP", else "TMP", else the program folder.
std::string TemporaryFolderFromEnvironment(Env& env);

}  // namespace vek
