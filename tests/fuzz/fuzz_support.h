#pragma once

// What the fuzz targets share: one test host for the whole run, the input cut into
// fields, and checks that stop the run so that libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_env.h"

namespace vek::fuzz {

// The input cut at its first `count - 1` NUL bytes. Missing fields are empty; the last
// field keeps every byte that follows, NULs included, so file contents may hold them.
std::vector<std::string> Fields(const uint8_t* data, size_t size, size_t count);

// The host every input runs on (a TestEnv installed once, with C:\TEMP, C:\DB and C:\Q).
testing::TestEnv& Host();

// Back to the data and interface modules' state at process start, with C:\TEMP as their
// temporary folder.
void ResetModules();

// Writes `bytes` at a system path and gives the file the modification time `seconds`,
// so that two writes of one length are told apart by the caches.
void WriteFileAt(const std::string& path, const std::string& bytes, int64_t seconds);

// The names of the files in a host folder, hidden ones included.
std::vector<std::string> FolderNames(const std::string& system_folder);

// A broken expectation: prints what was expected and what came, then aborts, so that
// libFuzzer reports a crash and keeps the input.
[[noreturn]] void Fail(const std::string& what, std::string_view expected, std::string_view actual);

inline void ExpectEqual(const std::string& what, std::string_view expected, std::string_view actual) {
  if (expected != actual) Fail(what, expected, actual);
}

}  // namespace vek::fuzz
