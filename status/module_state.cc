#include "status/module_state.h"

namespace vek::status {

StatusState& StatusModule() {
  static StatusState state;
  return state;
}

void ResetStatusModule() { StatusModule() = StatusState(); }

}  // namespace vek::status
