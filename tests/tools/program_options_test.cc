// The options of vek-relay, Kemptor and brevant: help, version and usage errors answer at
// once and never start the program's work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/test_host.h"
#include "tests/support/vek_runner.h"

namespace vek {
namespace {

using testing::VekRun;

TEST(ProgramOptionsTest, HelpVersionAndUsageErrorsEndAtOnce) {
  const std::filesystem::path build = std::filesystem::path(testing::TestProgramPath()).parent_path().parent_path();
  const struct {
    const char* program;  // in the build folder
    std::vector<std::string> arguments;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"tools/vek-relay", {"--version"}, 0, "vek-relay 1.0.0\n", ""},
      {"tools/vek-relay", {"-h"}, 0, "usage: vek-relay", ""},
      {"tools/vek-relay", {"--interval"}, 2, "", "vek-relay: --interval needs a value\nusage:"},
      {"tools/vek-relay", {"--once", "--log"}, 2, "", "--log needs a value"},
      {"tools/vek-relay", {"--interval", "0"}, 2, "", "1 to 3600000 milliseconds"},
      {"tools/vek-relay", {"--bogus"}, 2, "", "unknown option --bogus"},
      {"tools/vek-relay", {"--interval=0"}, 2, "", "1 to 3600000 milliseconds"},
      {"tools/vek-relay", {"--log="}, 2, "", "--log needs a value"},
      {"tools/vek-relay", {"--version", "extra"}, 2, "", "--version stands alone"},
      {"tools/vek-relay", {"extra"}, 2, "", "unexpected argument extra"},
      {"window/Kemptor", {"--version"}, 0, "Kemptor 1.0.0\n", ""},
      {"window/Kemptor", {"--help"}, 0, "usage: Kemptor", ""},
      {"window/Kemptor", {"--bogus"}, 2, "", "Kemptor: unknown option --bogus"},
      {"window/Kemptor", {"--install", "extra"}, 2, "", "Kemptor: unexpected operand extra\nusage: Kemptor"},
      {"window/brevant", {"--version"}, 0, "brevant 1.0.0\n", ""},
      {"window/brevant", {"-h"}, 0, "usage: brevant", ""},
      {"window/brevant", {"--bogus"}, 2, "", "brevant: unknown option --bogus"},
      {"window/brevant", {"--screenshot"}, 2, "", "--screenshot needs a value"},
      {"window/brevant", {"--exit-when-shown", "extra"}, 2, "", "unknown option extra"},
      {"window/brevant", {"--screenshot", "/nonexistent-folder/x.png"}, 1, "",
       "brevant: cannot write /nonexistent-folder/x.png: no such folder"},
  };
  for (const auto& c : cases) {
    const std::filesystem::path program = build / testing::ProgramFileName(c.program);
    if (!std::filesystem::exists(program)) continue;  // built without the board
    testing::TestEnv env;
    testing::VekRunner runner(env, program.string());
    const VekRun run = runner.Run(c.arguments, "", 10);
    EXPECT_EQ(run.status, c.status) << c.program << " " << c.arguments[0];
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << c.program << " " << c.arguments[0] << ": " << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.program << " " << c.arguments[0] << ": " << run.err;
    // Help fits a terminal of 80 columns.
    for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << c.program << ": " << run.out.substr(start, end - start);
    }
  }
}

// The relay's help describes the system it was built for.
TEST(ProgramOptionsTest, RelayHelpDescribesTheSystemItRunsOn) {
  const std::filesystem::path build = std::filesystem::path(testing::TestProgramPath()).parent_path().parent_path();
  testing::TestEnv env;
  testing::VekRunner runner(env, (build / testing::ProgramFileName("tools/vek-relay")).string());
  const std::string help = runner.Run({"--help"}, "", 10).out;
#ifdef _WIN32
  EXPECT_NE(help.find("%LOCALAPPDATA%\\vek"), std::string::npos) << help;
  for (const char* posix_only : {"systemd", "/var/"}) EXPECT_EQ(help.find(posix_only), std::string::npos) << help;
#else
  EXPECT_NE(help.find("systemd"), std::string::npos) << help;
  EXPECT_EQ(help.find("%LOCALAPPDATA%"), std::string::npos) << help;
#endif
}

// A value joined to its option is taken as a separate one is; a --log naming a folder puts
// Relay.log in it; --stderr gives a supervisor every log line.
TEST(ProgramOptionsTest, RelayTakesJoinedValuesALogFolderAndStandardError) {
  const std::filesystem::path build = std::filesystem::path(testing::TestProgramPath()).parent_path().parent_path();
  testing::TestEnv env;
  env.WriteFile("C:\\FileLoc", "VEKC PO Input=C:\\Node\\Out.Pof\r\nVEKC Cluster Nodes=C:\\Nodes\r\n");
  env.CreateFolders("C:\\Logs");
  env.WriteFile("C:\\Node\\Out.Pof", "");
  testing::VekRunner runner(env, (build / testing::ProgramFileName("tools/vek-relay")).string());
  const VekRun run = runner.Run({"--interval=500", "--once", "--log", "C:\\Logs", "--stderr"}, "", 10);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("vek-relay: Done: 0 delivered"), std::string::npos) << run.err;
  EXPECT_NE(env.ReadFile("C:\\Logs\\Relay.log").find("Done: 0 delivered"), std::string::npos);

  env.DeleteFile("C:\\FileLoc");
  const VekRun bare = runner.Run({"--once"}, "", 10);
  EXPECT_EQ(bare.status, 1);
  EXPECT_NE(bare.err.find("no locations databank"), std::string::npos) << bare.err;
}

}  // namespace
}  // namespace vek
