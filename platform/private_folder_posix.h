#pragma once

#include <functional>
#include <string>

// The temporary folder of a POSIX user who names none: a folder of the user's own that
// no other user can write in, as the user's %TEMP% is on Windows. A shared folder such
// as /tmp would let any local user plant or replace the files kept there.
namespace vek {

// ($XDG_CACHE_HOME or $HOME/.cache)/vek, else $XDG_RUNTIME_DIR/vek: the first that is, or
// can be made, a folder owned by this user with mode 0700 and not a link (a folder of
// the user's that others could enter is closed to them). "" when none can be had.
// `variable` reads the environment.
std::string PrivateTemporaryFolder(const std::function<std::string(const std::string&)>& variable);

// The folder PrivateTemporaryFolder would give, named without making or changing
// anything: the first candidate that is missing or a folder of this user's. "" when
// there is none.
std::string PrivateTemporaryFolderName(const std::function<std::string(const std::string&)>& variable);

}  // namespace vek
