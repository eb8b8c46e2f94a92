#pragma once

// The common set-up of the databank tests: a test host installed, a fresh data module
// with C:\TEMP as its temporary folder, and access to the I/O log.
#include <string>
#include <vector>

#include "data/module_state.h"
#include "platform/env.h"
#include "tests/support/store_fixture.h"

namespace vek::data {

class DataTest : public testing::StoreFixture<> {
 protected:
  DataTest()
      : StoreFixture([] {
          ResetDataModule();
          DataModule().DatabankTempDir = "C:\\TEMP";
        }) {}

  // The texts of the I/O log lines (after "| "), in order.
  std::vector<std::string> LogTexts() { return LogTextsOf("C:\\PROG\\Database_IO.log"); }

  void ClearLog() {
    if (env.Exists("C:\\PROG\\Database_IO.log")) env.DeleteFile("C:\\PROG\\Database_IO.log");
  }
};

}  // namespace vek::data
