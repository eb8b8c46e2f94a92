#include "file/module_state.h"

namespace vek::file {

FileState& FileModule() {
  static FileState state;
  return state;
}

void ResetFileModule() { FileModule() = FileState(); }

}  // namespace vek::file
