#pragma once

#include <string>

#include "platform/env.h"

namespace vek::window {

// What to tell the user when the board's incoming interface file or databank lies
// outside its own program folder (so not at its default there) while drive C: is the
// user's default one: another copy of the board that shares C:\FileLoc may have written
// those locations, and this copy would serve that copy's queue. "" when all is well.
std::string ForeignLocationsWarning(const std::string& interface_file, const std::string& databank, Env& env);

}  // namespace vek::window
