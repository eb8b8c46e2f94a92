#pragma once

#include <random>
#include <string>

namespace vek::file {

// The module-level state of the interface-file layer: one instance per process, every
// flag off and every string empty at start.
// The fields keep the system's own names for its state (InterfaceTempDir, UseLogOn,
// ...), in PascalCase on purpose; other names follow the platform layer's style.
// Not thread-safe: one thread at a time uses this state.
struct FileState {
  // When on, the queue operations and InitInterfaceAccess write lines to "QFT_use.log".
  bool UseLogOn = false;
  // On while InitInterfaceAccess runs, so that resolving a path does not start it again.
  bool InterfaceInitialising = false;
  // Prefix of names beginning with "\" and the folder of the queue's swap files.
  std::string InterfaceTempDir;
  // Memo of ResolveInterfacePath: the last name resolved and the path it gave.
  std::string LastInterfaceName;
  std::string LastInterfacePath;
  // The process's random number generator; DeleteTopEntry seeds it from the time of day
  // and SwapFileName draws from it.
  std::mt19937 Random;
};

FileState& FileModule();
// Back to the state at process start (tests).
void ResetFileModule();

}  // namespace vek::file
