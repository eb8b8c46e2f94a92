#pragma once

#include <gtest/gtest.h>

#include <string>

#include "file/module_state.h"
#include "tests/support/test_env.h"

namespace vek::file {

// A fresh test host (program folder C:\PROG, clock at 07-05-2003 14:23:45) with the
// module reset and its temporary folder set to C:\TEMP, as the board's load does.
class FileFixture : public ::testing::Test {
 protected:
  FileFixture() : scoped_(env_) {
    ResetFileModule();
    FileModule().InterfaceTempDir = "C:\\TEMP";
  }
  ~FileFixture() override { ResetFileModule(); }

  testing::TestEnv env_;

 private:
  ScopedEnv scoped_;
};

}  // namespace vek::file
