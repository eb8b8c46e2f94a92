#include "data/module_state.h"

namespace vek::data {

DataState& DataModule() {
  static DataState state;
  return state;
}

void ResetDataModule() { DataModule() = DataState(); }

}  // namespace vek::data
