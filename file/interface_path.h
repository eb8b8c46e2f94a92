#pragma once

#include <string>

namespace vek::file {

// The one-time initialisation of the layer: finds the temporary folder ("Temporary
// path" in C:\FileLoc, else the environment's temporary folder, as
// TemporaryFolderFromEnvironment chooses it), records it in C:\FileLoc when it was not there, and logs it when the use log
// is on.
void InitInterfaceAccess();

// Turns a file name into the path used to open it: a name without a drive lands in the
// program folder; a name that then begins with "\" gets InterfaceTempDir in front. The
// last answer is memoised by name.
std::string ResolveInterfacePath(const std::string& name);

// Does `name` already say where it lives: a drive (it holds ":") or, on this host, a
// host path beginning with "/"? Other names are put in the program folder.
bool NamesItsFolder(const std::string& name);

// `name` with the program folder and "\" in front unless it names its folder.
std::string InProgramFolder(const std::string& name);

}  // namespace vek::file
