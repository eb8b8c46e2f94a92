#include "tests/support/vek_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_host.h"

namespace vek::testing {
namespace {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

// Test programs live in build/tests, the tool in build/tools.
VekRunner::VekRunner(TestEnv& env)
    : VekRunner(env, (std::filesystem::path(TestProgramPath()).parent_path().parent_path() / "tools" /
                      ProgramFileName("vek"))
                         .string()) {}

VekRunner::VekRunner(TestEnv& env, const std::string& program) : env_(env) {
  env_.CreateFolders("C:\\PROG");
  binary_ = env_.Host("C:\\PROG") + "/" + std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, binary_, std::filesystem::copy_options::overwrite_existing);
}

VekRun VekRunner::Run(const std::vector<std::string>& arguments, const std::string& input,
                      int timeout_seconds) {
  const std::string in = env_.root() + "/stdin", out = env_.root() + "/stdout", err = env_.root() + "/stderr";
  std::ofstream(in, std::ios::binary) << input;
  VekRun run;
  std::vector<std::pair<std::string, std::string>> variables = {{"VEK", "C:\\TEMP"}, {"LC_ALL", locale_}};
  variables.insert(variables.end(), variables_.begin(), variables_.end());
  run.status = RunProgram(binary_, arguments, in, out, err, timeout_seconds, variables);
  if (run.status == -1) {
    ADD_FAILURE() << "vek did not end within " << timeout_seconds << " s";
    return run;
  }
  run.out = ReadHostFile(out);
  run.err = ReadHostFile(err);
  return run;
}

}  // namespace vek::testing
