#pragma once

#include "data/module_state.h"
#include "file/module_state.h"
#include "status/module_state.h"

namespace vek::tools {

// Puts the three layers a cluster program uses back to their start, with both
// temporary folders at C:\TEMP so that neither layer runs its own initialisation.
inline void ResetToolModules() {
  data::ResetDataModule();
  file::ResetFileModule();
  status::ResetStatusModule();
  data::DataModule().DatabankTempDir = "C:\\TEMP";
  file::FileModule().InterfaceTempDir = "C:\\TEMP";
}

}  // namespace vek::tools
