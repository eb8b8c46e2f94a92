#pragma once

#include <string>

#include "tests/support/test_env.h"

namespace vek::testing {

// A test host whose program folder refuses new files, as /usr/bin does for a user.
class InstalledEnv : public TestEnv {
 public:
  bool CanCreateFilesIn(const std::string& folder) override {
    return folder != ProgramFolder() && TestEnv::CanCreateFilesIn(folder);
  }
};

}  // namespace vek::testing
