// The main of every test program: a child process runs its role, any other process the
// tests.
#include <gtest/gtest.h>

#include "tests/support/test_host.h"

int main(int argc, char** argv) {
  int status = 0;
  if (vek::testing::RunAsChildWhenAsked(status)) return status;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
