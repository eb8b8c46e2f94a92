#pragma once

#include <string>

// Start-up shared by the cluster programs (the relay and Kemptor).
namespace vek::cluster {

// Chooses the temporary folder as the board does (TemporaryFolderFromEnvironment) and
// gives it to the databank and interface-file layers, so that neither runs its own
// one-time initialisation. Returns the folder.
std::string SetTemporaryFolders();

}  // namespace vek::cluster
