#pragma once

// The modules of the store, put back to their start between the runs of a benchmark that
// drives the relay or the board in this process, with both temporary folders in C:\TEMP.
#include "data/module_state.h"
#include "file/module_state.h"
#include "status/module_state.h"

namespace vek::bench {

inline void ResetModules() {
  data::ResetDataModule();
  file::ResetFileModule();
  status::ResetStatusModule();
  data::DataModule().DatabankTempDir = "C:\\TEMP";
  file::FileModule().InterfaceTempDir = "C:\\TEMP";
}

}  // namespace vek::bench
