// What vek tells about itself, its exit statuses, its text conversion and `vek path`, run
// through the built binary.
#include <gtest/gtest.h>

#include <cstdio>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/test_host.h"
#include "tests/support/vek_runner.h"

namespace vek {
namespace {

using testing::VekRun;

class VekCliTest : public ::testing::Test {
 protected:
  VekRun Vek(const std::vector<std::string>& arguments, const std::string& input = "") {
    return runner_.Run(arguments, input);
  }

  testing::TestEnv env_;
  testing::VekRunner runner_{env_};
};

TEST_F(VekCliTest, HelpVersionAndUsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* out;  // a part of standard output
    const char* err;  // a part of standard error
  } cases[] = {
      {{"--version"}, 0, "vek 1.0.0\n", ""},
      {{"-h"}, 0, "vek db query NAME KEY", ""},
      {{"--help"}, 0, "EXIT STATUS", ""},
      {{"--io-log", "--help"}, 0, "--status-log", ""},
      {{}, 2, "", "usage: vek"},
      {{"db"}, 2, "", "vek db find-entry NAME TEXT"},
      {{"db", "--help"}, 0, "vek db lines NAME", ""},
      {{"db", "bogus"}, 2, "", "unknown command \"db bogus\""},
      {{"db", "query", "--help"}, 0, "When KEY has no value, it prints nothing and exits with status 1", ""},
      {{"path", "-h"}, 0, "usage: vek path [--host] NAME", ""},
      {{"bogus"}, 2, "", "unknown command \"bogus\""},
      {{"--bogus", "db", "query"}, 2, "", "unknown option --bogus"},
      {{"db", "query", "C:\\Bank"}, 2, "", "usage: vek db query NAME KEY"},
  };
  for (const auto& c : cases) {
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    const VekRun run = Vek(c.arguments);
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << shown << ": " << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << shown << ": " << run.err;
    if (*c.out == '\0') {
      EXPECT_EQ(run.out, "") << shown;
    }
  }
}

// Where options may stand, what "--" does, and the edges a script meets: each case runs on
// a fresh databank B holding "A=1" and "Key2=two", and says what must be on disk after it.
TEST_F(VekCliTest, CommandLineEdges) {
  const std::string bank = "C:\\DB\\B";
  const std::string kept = "A=1\r\nKey2=two\r\n";
  env_.CreateFolders("C:\\DB\\Folder");
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string out;  // all of standard output
    const char* err;  // a part of standard error
    std::string bank_after;
  } cases[] = {
      {{"db", "query", "--raw", bank, "A"}, "", 0, "1\n", "", kept},
      {{"--", "db", "query", bank, "A"}, "", 0, "1\n", "", kept},
      {{"db", "set", bank, "A", "--", "-x"}, "", 0, "", "", "Key2=two\r\nA=-x\r\n"},
      {{"db", "set", bank, "A", "-x"}, "", 2, "", "unknown option -x", kept},
      {{"db", "set", bank, "A", "-5"}, "", 0, "", "", "Key2=two\r\nA=-5\r\n"},
      {{"db", "query", "--help", "x"}, "", 0, "example:\n  vek db query", "", kept},
      {{"db", "query", bank, "A", "extra"}, "", 2, "", "extra arguments", kept},
      {{"db", "query", bank}, "", 2, "", "missing arguments", kept},
      {{"--version", "extra"}, "", 2, "", "--version stands alone", kept},
      {{"db", "set", bank, "", "v"}, "", 2, "", "KEY is blank", kept},
      {{"db", "set", bank, "  ", "v"}, "", 2, "", "KEY is blank", kept},
      {{"db", "keys", bank}, "", 0, "A\nKey2\n", "", kept},
      {{"db", "dump", bank}, "", 0, "A\t1\nKey2\ttwo\n", "", kept},
      {{"db", "dump", "-z", bank}, "", 0, std::string("A\t1\0Key2\ttwo\0", 13), "", kept},
      {{"db", "keys", "C:\\DB\\None"}, "", 1, "", "no databank at", kept},
      {{"db", "query", "C:\\DB\\Folder", "A"}, "", 1, "", "is a folder, not a databank", kept},
      {{"queue", "read-top", "C:\\DB\\Folder"}, "", 1, "", "is a folder, not an interface file", kept},
      {{"queue", "write", "C:\\DB\\Q", ""}, "", 2, "", "TEXT is empty", kept},
      {{"queue", "write", "C:\\DB\\Q", "-"}, "", 1, "", "standard input is empty: nothing written", kept},
      {{"entry", "parse"}, "set source=NODE1\r\nhi", 0, "NODE1\nhi\n", "", kept},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& argument : c.arguments) shown += argument + " ";
    env_.WriteFile(bank, kept);
    const VekRun run = Vek(c.arguments, c.input);
    EXPECT_EQ(run.status, c.status) << shown << run.err;
    if (shown.find("--help") != std::string::npos) {  // only a part of the help
      EXPECT_NE(run.out.find(c.out), std::string::npos) << shown << run.out;
    } else {
      EXPECT_EQ(run.out, c.out) << shown;
    }
    EXPECT_NE(run.err.find(c.err), std::string::npos) << shown << run.err;
    EXPECT_EQ(env_.ReadFile(bank), c.bank_after) << shown;
    EXPECT_FALSE(env_.Stat("C:\\DB\\Q").exists) << shown;
  }
#ifndef _WIN32
  const std::string not_regular = Vek({"db", "query", "/dev/null", "A"}).err;
  EXPECT_NE(not_regular.find("not a regular file"), std::string::npos) << not_regular;
#endif
}

// Output that cannot be written is a failure, not a success with a cut answer.
TEST_F(VekCliTest, AWriteErrorOnStandardOutputExitsOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that is always full";
#else
  env_.WriteFile("C:\\DB\\B", "A=1\r\n");
  for (const char* arguments : {"db query C:\\\\DB\\\\B A", "--version", "--help"}) {
    const std::string command = runner_.binary() + " " + arguments + " 2>&1 >/dev/full";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string err;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) err += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1) << arguments;
    EXPECT_NE(err.find("vek: write error"), std::string::npos) << arguments << ": " << err;
  }
#endif
}

// Every line of the help fits a terminal of 80 columns, and each command's help shows
// it at work.
TEST_F(VekCliTest, HelpFitsEightyColumnsAndGivesAnExamplePerCommand) {
  const std::string manual = Vek({"--help"}).out;
  size_t start = 0;
  while (start < manual.size()) {
    const size_t end = manual.find('\n', start);
    EXPECT_LE(end - start, 80u) << manual.substr(start, end - start);
    start = end + 1;
  }
#ifndef _WIN32
  const std::string page = Vek({"--manual-page"}).out;
  EXPECT_NE(page.find(".SH EXAMPLES"), std::string::npos);
  EXPECT_NE(page.find(".SH SEE ALSO"), std::string::npos);
#endif
  for (const auto& words : {std::vector<std::string>{"db", "dump"}, {"status", "list"}, {"path"}}) {
    std::vector<std::string> arguments = words;
    arguments.push_back("--help");
    const std::string help = Vek(arguments).out;
    EXPECT_NE(help.find("example:\n  "), std::string::npos) << words[0] << ": " << help;
  }
}

// The help describes the system the program was built for: its folders, variables and
// shell, and nothing that only the other one has.
TEST_F(VekCliTest, HelpDescribesTheSystemItRunsOn) {
#ifdef _WIN32
  const bool on_windows = true;
#else
  const bool on_windows = false;
#endif
  std::string help = Vek({"--help"}).out;
  for (const auto& words : {std::vector<std::string>{"db", "query"}, {"db", "dump"}, {"path"}, {"queue", "write"}}) {
    std::vector<std::string> arguments = words;
    arguments.push_back("--help");
    help += Vek(arguments).out;
  }
  const struct {
    const char* text;
    bool on_posix;
    bool on_windows;
  } words[] = {
      {"~/.local", true, false},      {"LANG", true, false},          {"bash", true, false},
      {"XDG", true, false},           {"~/.cache", true, false},      {"$(", true, false},
      {"'C:\\", true, false},         {"%TEMP%", false, true},        {"%LOCALAPPDATA%\\vek", false, true},
      {"ANSI code page", false, true}, {"\"C:\\FileLoc\"", false, true},
  };
  for (const auto& word : words) {
    EXPECT_EQ(help.find(word.text) != std::string::npos, on_windows ? word.on_windows : word.on_posix)
        << word.text << " in:\n" << help;
  }
  for (const char* option : {"--bash-completion", "--manual-page"}) {
    EXPECT_EQ(Vek({option}).status, on_windows ? 2 : 0) << option;
  }
}

TEST_F(VekCliTest, UnderAUtf8LocaleTextIsConvertedAtTheEdges) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows program takes its text in the system's code page, not from a locale variable";
#endif
  runner_.SetLocale("C.UTF-8");
  const std::string bank = "C:\\DB\\Bank";
  env_.CreateFolders("C:\\DB");
  ASSERT_EQ(Vek({"db", "set", bank, "Gr\xC3\xB6\xC3\x9F" "e", "\xE2\x82\xAC 5 \xE2\x80\xA6"}).status, 0);
  ASSERT_EQ(Vek({"queue", "write", "C:\\DB\\In.Pof", "-"}, "Caf\xC3\xA9").status, 0);
  EXPECT_EQ(env_.ReadFile(bank), "Gr\xF6\xDF" "e=\x80 5 \x85\r\n");
  EXPECT_EQ(Vek({"db", "query", bank, "GR\xC3\x96\xC3\x9F" "E"}).out, "\xE2\x82\xAC 5 \xE2\x80\xA6\n");
  EXPECT_EQ(Vek({"queue", "read-top", "C:\\DB\\In.Pof"}).out, "Caf\xC3\xA9\r\n");
  EXPECT_EQ(Vek({"--raw", "db", "query", bank, "Gr\xF6\xDF" "e"}).out, "\x80 5 \x85\n");

  // A character Windows-1252 cannot hold, or bytes that are not UTF-8: exit 1, nothing written.
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    const char* named;
  } refused[] = {
      {{"db", "set", bank, "k", "\xC5\x91"}, "", "\"\xC5\x91\" (U+0151)"},
      {{"db", "set", bank, "k", "\xE2\x9C\x93"}, "", "(U+2713)"},
      {{"queue", "write", "C:\\DB\\In.Pof", "-"}, "ok \xF0\x9F\x98\x80", "standard input holds"},
      {{"db", "set", bank, "k", "caf\xE9"}, "", "argument 3 is not UTF-8 text (byte 0xE9 at offset 3)"},
  };
  for (const auto& c : refused) {
    const VekRun run = Vek(c.arguments, c.input);
    EXPECT_EQ(run.status, 1) << c.named;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
  }
  EXPECT_EQ(env_.ReadFile(bank), "Gr\xF6\xDF" "e=\x80 5 \x85\r\n");
  EXPECT_EQ(Vek({"queue", "read-top", "C:\\DB\\In.Pof"}).out, "Caf\xC3\xA9\r\n");
  EXPECT_EQ(Vek({"--raw", "db", "set", bank, "k", "caf\xE9"}).status, 0);
  EXPECT_EQ(Vek({"db", "query", bank, "k"}).out, "caf\xC3\xA9\n");
}

TEST_F(VekCliTest, PathShowsTheSystemPathTheHostPathAndWhatMappedIt) {
  const VekRun run = Vek({"path", "c:\\some\\Name"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "system path: c:\\some\\Name\nhost path:   " + env_.Host("C:\\some\\Name") +
                         "\nmapped by:   drive C: is VEK_DRIVE_C=" + testing::ProcessVariable("VEK_DRIVE_C") +
                         "\nown files:   " + env_.Host("C:\\PROG") + " (the program folder)\n");
#ifndef _WIN32
  EXPECT_NE(Vek({"path", "/etc/passwd"}).out.find("mapped by:   a host path"), std::string::npos);
#endif
  EXPECT_EQ(Vek({"path", "--host", "c:\\some\\Name"}).out, env_.Host("C:\\some\\Name") + "\n");
}

// The completion script that vek writes completes command words from its table and file
// names for path arguments.
// Every file and folder under `root`, but the runner's own standard streams.
std::vector<std::string> TreeUnder(const std::string& root) {
  std::vector<std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name == "stdin" || name == "stdout" || name == "stderr") continue;
    tree.push_back(entry.path().string() + (entry.is_directory() ? "/" : ""));
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

// Commands that only read leave the disk as they found it: no drive folder for a drive
// named for the first time, no temporary folder, no databank, queue or locations
// databank.
TEST_F(VekCliTest, ReadOnlyCommandsCreateNothing) {
  runner_.SetVariable("XDG_DATA_HOME", env_.root() + "/data");
  runner_.SetVariable("VEK_DRIVE_Q", "");
  // No temporary folder named: the user's own would be made in the cache folder.
  for (const char* name : {"VEK", "TEMP", "TMP", "TMPDIR"}) runner_.SetVariable(name, "");
  runner_.SetVariable("XDG_CACHE_HOME", env_.root() + "/cache");
  env_.WriteFile("C:\\FileLoc", "STATUS=C:\\VEK\\STATUS\r\n");
  env_.WriteFile("C:\\VEK\\STATUS", "Local ID=NODEA\r\n");
  const std::vector<std::vector<std::string>> commands = {
      {"path", "Q:\\x"},
      {"path", "--host", "Q:\\x"},
      {"db", "query", "Q:\\Bank", "key"},
      {"db", "query", "C:\\VEK\\STATUS", "Local ID"},
      {"queue", "read-top", "Q:\\In.Pof"},
      {"db", "find-serial", "C:\\VEK\\STATUS", "Thread", "x"},
      {"db", "line", "C:\\VEK\\STATUS", "1"},
      {"db", "free-path", "Q:\\Folder"},
      {"status", "list"},
      {"status", "run-path", "Board"},
      {"doctor"},
  };
  const auto expect_nothing_created = [this](const std::vector<std::vector<std::string>>& table) {
    for (const std::vector<std::string>& command : table) {
      const std::vector<std::string> before = TreeUnder(env_.root());
      const std::string locations = env_.ReadFile("C:\\FileLoc");
      Vek(command);
      EXPECT_EQ(TreeUnder(env_.root()), before) << command[0] << " " << (command.size() > 1 ? command[1] : "");
      EXPECT_EQ(env_.ReadFile("C:\\FileLoc"), locations) << command[0] << " " << (command.size() > 1 ? command[1] : "");
    }
  };
  expect_nothing_created(commands);
  // Without a "STATUS" location the look-ups read the fallback and record no location.
  env_.WriteFile("C:\\FileLoc", "VEKC PO Input=C:\\VEK\\Outgoing.Pof\r\n");
  expect_nothing_created({{"status", "list"}, {"status", "is-running", "Board"}, {"status", "local-id"}, {"doctor"}});
}

TEST_F(VekCliTest, BashCompletionFollowsTheCommandTable) {
#ifdef _WIN32
  GTEST_SKIP() << "bash completion is for POSIX shells";
#endif
  const std::string script = env_.root() + "/vek.bash";
  std::ofstream(script) << Vek({"--bash-completion"}).out;
  const auto complete = [&](const std::string& line) {
    const std::string command = "bash -c 'source " + script + "; COMP_WORDS=(" + line +
                                "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vek; echo \"${COMPREPLY[*]}\"'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
    return out;
  };
  EXPECT_EQ(complete("vek d"), "db doctor\n");
  EXPECT_EQ(complete("vek --raw db qu"), "query\n");
  EXPECT_EQ(complete("vek status is-"), "is-running is-installed\n");
  EXPECT_EQ(complete("vek --ver"), "--version\n");
  EXPECT_EQ(complete("vek db query " + env_.root() + "/vek.ba"), script + "\n");
  EXPECT_EQ(complete("vek db query Bank "), "\n");
}

TEST_F(VekCliTest, ManualPageListsEveryCommand) {
#ifdef _WIN32
  GTEST_SKIP() << "manual pages are for man(1) on POSIX systems";
#endif
  const std::string page = Vek({"--manual-page"}).out;
  EXPECT_EQ(page.find(".TH VEK 1"), page.find(".TH"));
  EXPECT_NE(page.find(".B vek db find\\-serial\\-number NAME BASE VALUE\n"), std::string::npos) << page;
  EXPECT_NE(page.find("C:\\eFileLoc"), std::string::npos);
}

}  // namespace
}  // namespace vek
