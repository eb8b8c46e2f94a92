// vek doctor on a node set up step by step: each missing piece fails its own check with
// the command that mends it, and a whole node passes them all.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "file/claim.h"
#include "platform/env.h"
#include "tests/support/test_env.h"
#include "tests/support/vek_runner.h"

namespace vek {
namespace {

using testing::VekRun;

// Now, as a board stamps its presence: local time, "yyyy-mm-dd hh:mm:ss".
std::string StampNow() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  return text;
}

// The fixes are commands for the host's shell: cmd.exe on Windows, a POSIX shell else.
#ifdef _WIN32
const char kQuote = '"';
const char kStartRelay[] = "schtasks /Run /TN \"Vek relay\"";
const char kStartBoard[] = "start brevant.exe";
#else
const char kQuote = '\'';
const char kStartRelay[] = "systemctl --user start vek-relay";
const char kStartBoard[] = "brevant &";
#endif

std::string Quoted(const std::string& text) { return kQuote + text + kQuote; }

class DoctorTest : public ::testing::Test {
 protected:
  VekRun Doctor() { return runner_.Run({"doctor"}); }

  // The lines of the last run that failed.
  static std::vector<std::string> Failed(const VekRun& run) {
    std::vector<std::string> failed;
    size_t start = 0;
    while (start < run.out.size()) {
      const size_t end = run.out.find('\n', start);
      const std::string line = run.out.substr(start, end - start);
      if (line.rfind("FAIL  ", 0) == 0) failed.push_back(line);
      start = end + 1;
    }
    return failed;
  }

  testing::TestEnv env_;
  testing::VekRunner runner_{env_};
};

TEST_F(DoctorTest, EachMissingPieceFailsItsCheckWithItsFixAndAWholeNodePasses) {
  VekRun run = Doctor();
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(Failed(run).empty());
  EXPECT_NE(Failed(run)[0].find("C:\\FileLoc can be read: no locations databank"), std::string::npos) << run.out;
  EXPECT_NE(Failed(run)[0].find("(fix: vek db set " + Quoted("C:\\FileLoc") + " STATUS"), std::string::npos)
      << run.out;

  env_.WriteFile("C:\\FileLoc",
                 "STATUS=C:\\VEK\\STATUS\r\nVEKC PO Input=C:\\VEK\\Outgoing.Pof\r\nVEKC Cluster Nodes=S:\\Nodes\r\n"
                 "Brevant interface=S:\\Interfaces\\NODEA\\Brevant.Pof\r\nBrevant data=C:\\VEK\\BrvData\r\n");
  env_.WriteFile("C:\\VEK\\STATUS", "Local ID=NODEA\r\n");
  env_.WriteFile("C:\\VEK\\Outgoing.Pof", "");
  env_.WriteFile("S:\\Nodes\\NODEA", "Brevant interface=S:\\Interfaces\\NODEA\\Brevant.Pof\r\n");
  env_.CreateFolders("S:\\Interfaces\\NODEA");
  run = Doctor();
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> left = Failed(run);
#ifndef _WIN32
  // The temporary folder (VEK names C:\TEMP) is open to the user's group and to others.
  ASSERT_EQ(left.size(), 3u) << run.out;
  const std::string temporary = env_.Host("C:\\TEMP");
  EXPECT_EQ(left[2], "FAIL  the temporary folder is private: " + temporary + " is open to other users (fix: chmod 700 '" +
                         temporary + "')");
  std::filesystem::permissions(temporary, std::filesystem::perms::owner_all);
  left.pop_back();
#endif
  ASSERT_EQ(left.size(), 2u) << run.out;
  EXPECT_EQ(left[0].rfind("FAIL  a relay serves the outgoing queue: no relay holds C:\\VEK\\Outgoing.Pof", 0), 0u);
  EXPECT_NE(left[0].find(std::string("(fix: ") + kStartRelay), std::string::npos) << left[0];
  EXPECT_EQ(left[1].rfind("FAIL  the board's presence is fresh: the board is not running", 0), 0u);
  EXPECT_NE(left[1].find(std::string("(fix: ") + kStartBoard + ")"), std::string::npos) << left[1];

  // A relay's claim and a board's presence.
  const auto claim = file::ClaimQueue("C:\\VEK\\Outgoing.Pof", "relay");
  env_.WriteFile("S:\\Nodes\\NODEA", "Brevant interface=S:\\Interfaces\\NODEA\\Brevant.Pof\r\n"
                                     "Brevant running=Yes\r\nBrevant last seen=" + StampNow() + "\r\n");
  run = Doctor();
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Failed(run).empty()) << run.out;

  // A queue outside the delivery roots is named with the setting that admits it.
  env_.WriteFile("S:\\Nodes\\NODEA", "Brevant interface=D:\\Elsewhere\\Brevant.Pof\r\n"
                                     "Brevant running=Yes\r\nBrevant last seen=" + StampNow() + "\r\n");
  env_.CreateFolders("D:\\Elsewhere");
  run = Doctor();
  ASSERT_EQ(Failed(run).size(), 1u) << run.out;
  const std::string fix = "(fix: vek db set " + Quoted("C:\\FileLoc") + " " + Quoted("VEKC Delivery Roots") + " " +
                          Quoted("D:\\Elsewhere") + ")";
  EXPECT_NE(Failed(run)[0].find(fix), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vek
