#pragma once

// The temporary folder a program takes from its environment, for the layers that record
// it: VEK, then TEMP, then TMP, then the program folder (C:\PROG on the test host).
#include "tests/support/test_env.h"

namespace vek::testing {

struct TemporaryFolderCase {
  const char* vek;
  const char* temp;
  const char* tmp;
  const char* folder;  // the folder taken
};

inline constexpr TemporaryFolderCase kTemporaryFolderCases[] = {
    {"C:\\V", "C:\\T", "C:\\M", "C:\\V"},
    {"", "C:\\T", "C:\\M", "C:\\T"},
    {"", "", "C:\\M", "C:\\M"},
    {"", "", "", "C:\\PROG"},
};

inline void SetTemporaryFolderVariables(TestEnv& env, const TemporaryFolderCase& c) {
  env.SetVariable("VEK", c.vek);
  env.SetVariable("TEMP", c.temp);
  env.SetVariable("TMP", c.tmp);
}

}  // namespace vek::testing
