#pragma once

#include <gtest/gtest.h>

#include <string>

#include "file/module_state.h"
#include "tests/support/store_fixture.h"

namespace vek::file {

// The store's fixture with the file module reset and its temporary folder set to
// C:\TEMP, as the board's load does.
class FileFixture : public testing::StoreFixture<> {
 protected:
  FileFixture()
      : StoreFixture([] {
          ResetFileModule();
          FileModule().InterfaceTempDir = "C:\\TEMP";
        }) {}

  testing::TestEnv& env_ = env;
};

}  // namespace vek::file
