#pragma once

#include <string>

// A small demo board for pictures of the window: drive C: maps to `drive_folder`, which
// receives a locations databank, four node files, a STATUS databank and a queue of
// incoming entries for the intake.
namespace vek::window::qt {

// Sets VEK_DRIVE_C and VEK for this process and writes the demo files. Returns the
// number of entries waiting in the board's incoming interface file.
int SetUpDemoBoard(const std::string& drive_folder);

}  // namespace vek::window::qt
