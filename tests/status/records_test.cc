/*
 * Checks the STATUS record calls against a fake environment: registering and unregistering an
 * application, the running, installed, run date, time, path, additional information, local ID and
 * pulse reads, and the log text each call leaves in STATUS.log. Registration is retried until its
 * running record reads back. Every read logs one line, so the expected log lists follow the order
 * of the calls. Reads without a STATUS databank give empty results and create nothing. A STATUS
 * location where nothing can be stored makes every write throw a VekError after a bounded fake
 * wait.
 */
#include "status/records.h"

#include <functional>
#include <vector>

#include "data/query.h"
#include "data/set.h"
#include "platform/error.h"
#include "status/status_log.h"
#include "tests/status/status_fixture.h"

namespace vek::status {
namespace {

using RecordsTest = testing::StatusTest;

TEST_F(RecordsTest, RegisterWritesTheFourRecordsAndUnregisterOnlyTheRunningOne) {
  // The first three expected log texts come before the registration's own line, so they are not
  // produced by the calls this test makes after starting the log.
  StartStatusLog(false);
  RegisterApplication("Board");
  EXPECT_TRUE(IsRunning("Board"));
  EXPECT_TRUE(IsInstalled("Board"));
  EXPECT_EQ(RetrieveRunDate("Board"), "07-05-2003");
  EXPECT_EQ(RetrieveRunTime("Board"), "14:23:45");
  EXPECT_EQ(RetrieveRunPath("Board"), "C:\\PROG\\brevant.EXE");

  UnregisterApplication("Board");
  EXPECT_FALSE(IsRunning("Board"));
  // Unregistering rewrites the running record to No instead of removing it, and the date and path
  // records stay as they were.
  EXPECT_EQ(data::Query(kStatus, "Board running"), "No");
  EXPECT_EQ(RetrieveRunDate("Board"), "07-05-2003");
  EXPECT_EQ(RetrieveRunPath("Board"), "C:\\PROG\\brevant.EXE");

  const std::vector<std::string> expected = {
      "Located STATUS databank in [C:\\TEMP\\STATUS]",
      "Determined if [Kemptor] is installed as [False]",
      "",
      "Registered application [Board] at [C:\\PROG\\brevant.EXE]",
      "Determined if [Board] is running as [True]",
      "Determined if [Board] is installed as [True]",
      "Application [Board]'s run date determined to be [07-05-2003]",
      "Application [Board]'s run time determined to be [14:23:45]",
      "Application [Board]'s run path determined to be [C:\\PROG\\brevant.EXE]",
      "Unregistered application [Board]",
      "Determined if [Board] is running as [False]",
      "Application [Board]'s run date determined to be [07-05-2003]",
      "Application [Board]'s run path determined to be [C:\\PROG\\brevant.EXE]",
  };
  // Each retrieval above adds one line, so adding or reordering an EXPECT changes this list.
  EXPECT_EQ(LogTexts(), expected);
}

TEST_F(RecordsTest, PathRecordKeepsTheFolderAndBaseNameAndAppendsCapitalExe) {
  env_.SetProgramFolder("c:\\apps");
  env_.SetExecutableBaseName("tool");
  RegisterApplication("Tool");
  // The folder and the base name keep their own case; only the .EXE extension is written in
  // capitals.
  EXPECT_EQ(RetrieveRunPath("Tool"), "c:\\apps\\tool.EXE");
}

TEST_F(RecordsTest, RegistrationIsRepeatedUntilTheRunningRecordReadsBack) {
  // A Local ID record makes STATUS exist before the first registration.
  WriteStatus("Local ID=NODE7\r\n");
  // Another process replaces the running record during the first attempt, before the
  // path record is written.
  bool interfered = false;
  // Registration calls ExecutableBaseName between writing the running record and the path record,
  // so this hook runs inside the first attempt; the flag limits it to that attempt.
  env_.on_executable_name = [&] {
    if (interfered) return;
    interfered = true;
    std::string bytes = env_.ReadFile(kStatus);
    const std::string yes = "Board running=Yes";
    ASSERT_NE(bytes.find(yes), std::string::npos) << bytes;
    bytes.replace(bytes.find(yes), yes.size(), "Board running=Stopped");
    // The rewrite goes through WriteStatus, so it gets a modification time of its own.
    WriteStatus(bytes);
  };
  StartStatusLog(false);
  RegisterApplication("Board");

  EXPECT_TRUE(IsRunning("Board"));
  const std::vector<std::string> log = LogTexts();
  // Entries 3 to 5 follow the three lines logged before the registration starts.
  const std::vector<std::string> attempts(log.begin() + 3, log.begin() + 6);
  const std::vector<std::string> expected = {
      "Registered application [Board] at [C:\\PROG\\brevant.EXE]",
      "Registration was unsuccesfull [Stopped]. Retrying...",
      "Registered application [Board] at [C:\\PROG\\brevant.EXE]",
  };
  EXPECT_EQ(attempts, expected);
  // The retry paused instead of spinning (the fake clock only moves when sleeping).
  EXPECT_GT(env_.Now().nanosecond, 0);
}

TEST_F(RecordsTest, IsRunningAcceptsYesInAnyCaseWithBlanks) {
  const struct {
    const char* record;  // nullptr: no record
    bool running;
  } cases[] = {
      {"yes", true}, {" Yes ", true}, {"YES", true},   {"Y", false},
      {"True", false}, {"", false},  {nullptr, false}, {"No", false},
  };
  for (const auto& c : cases) {
    // The null case writes a STATUS with no running record for App.
    WriteStatus(c.record == nullptr ? "Local ID=N\r\n"
                                                : std::string("App running=") + c.record + "\r\n");
    EXPECT_EQ(IsRunning("App"), c.running) << (c.record ? c.record : "(none)");
  }
}

TEST_F(RecordsTest, IsInstalledAsksOnlyForANonBlankPathRecord) {
  const struct {
    const char* record;
    bool installed;
  } cases[] = {
      {"App path=C:\\NOWHERE\\missing.EXE", true},
      {"App path=    ", false},
      {"App running=Yes", false},
  };
  StartStatusLog(false);
  for (const auto& c : cases) {
    // Each case replaces the whole file, so only that case's record is present.
    WriteStatus(std::string(c.record) + "\r\n");
    EXPECT_EQ(IsInstalled("App"), c.installed) << c.record;
    EXPECT_EQ(LogTexts().back(), std::string("Determined if [App] is installed as [") +
                                     (c.installed ? "True" : "False") + "]");
  }
}

TEST_F(RecordsTest, AdditionalInformationUsesTheKeyTheBoardWrites) {
  StartStatusLog(false);
  RegisterAdditionalInformation("Brevant", "last login version", "1.0.7");
  // The stored key is the application name, a blank, then the information name.
  EXPECT_EQ(data::Query(kStatus, "Brevant last login version"), "1.0.7");
  EXPECT_EQ(RetrieveAdditionalInformation("Brevant", "last login version"), "1.0.7");
  // Missing information reads as an empty string and is still logged.
  EXPECT_EQ(RetrieveAdditionalInformation("Brevant", "colour"), "");
  const std::vector<std::string> log = LogTexts();
  const std::vector<std::string> expected = {
      "Registered additional information (last login version) for [Brevant]: [1.0.7]",
      "Retrieved additional information (last login version) for [Brevant]: [1.0.7]",
      "Retrieved additional information (colour) for [Brevant]: []",
  };
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()), expected);
}

TEST_F(RecordsTest, LocalIdIsReadEveryTimeAndNeverWritten) {
  const std::string without = "Pulse=1000\r\n";
  WriteStatus(without);
  StartStatusLog(false);
  EXPECT_EQ(RetrieveLocalID(), "");
  // The file is unchanged byte for byte, so a missing local ID is not written back.
  EXPECT_EQ(env_.ReadFile(kStatus), without);
  EXPECT_EQ(LogTexts().back(), "Retrieved local ID as []");

  // Blanks around the equals sign and the value are dropped: Local ID = NODE7 reads as NODE7.
  WriteStatus(without + "Local ID = NODE7\r\n");
  EXPECT_EQ(RetrieveLocalID(), "NODE7");
  EXPECT_EQ(LogTexts().back(), "Retrieved local ID as [NODE7]");
}

TEST_F(RecordsTest, ReadsWithoutAStatusDatabankGiveEmptyResults) {
  EXPECT_EQ(RetrieveLocalID(), "");
  EXPECT_FALSE(IsRunning("App"));
  EXPECT_FALSE(IsInstalled("App"));
  EXPECT_EQ(RetrieveRunPath("App"), "");
  // No STATUS file exists after these reads.
  EXPECT_FALSE(env_.Exists(kStatus));
}

TEST_F(RecordsTest, PulseReadsALeadingNumberAndDefaultsTo1000) {
  const struct {
    const char* record;  // nullptr: no record
    int32_t pulse;
    const char* logged;
    const char* stored;  // the record afterwards
  } cases[] = {
      {nullptr, 1000, " 1000", "1000"},  {"0", 1000, " 1000", "1000"},
      {"fast", 1000, " 1000", "1000"},   {"0.4", 0, " .4", "0.4"},
      {"2.5", 2, " 2.5", "2.5"},         {"3.5", 4, " 3.5", "3.5"},
      {"-5", -5, "-5", "-5"},            {"1500", 1500, " 1500", "1500"},
      {"-0.25", 0, "-.25", "-0.25"},     {"1 500ms", 1500, " 1500", "1 500ms"},
  };
  StartStatusLog(false);
  for (const auto& c : cases) {
    WriteStatus(c.record == nullptr ? "Local ID=N\r\n"
                                                : std::string("Pulse=") + c.record + "\r\n");
    const char* name = c.record ? c.record : "(none)";
    EXPECT_EQ(RetrievePulse(), c.pulse) << name;
    EXPECT_EQ(LogTexts().back(), std::string("Retrieved VEK Pulse as [") + c.logged + "]") << name;
    EXPECT_EQ(data::Query(kStatus, "Pulse"), c.stored) << name;
  }
}

TEST_F(RecordsTest, PulseOutside32BitsIsLoggedThenFailsWithOverflow) {
  // 3000000000 is beyond the range of int32_t.
  WriteStatus("Pulse=3000000000\r\n");
  StartStatusLog(false);
  try {
    RetrievePulse();
    FAIL() << "no overflow";
  } catch (const VekError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kOverflow);
  }
  // The value is logged before the conversion throws.
  EXPECT_EQ(LogTexts().back(), "Retrieved VEK Pulse as [ 3000000000]");
}

// A STATUS location where no registration can be stored ends in an error after a
// bounded number of attempts, never in a wait without end; a hidden STATUS, which reads
// never see, gets nothing written.
TEST_F(RecordsTest, RegistrationWhereItCannotBeStoredFails) {
  env_.CreateFolders("C:\\Folder");
  env_.WriteFile("C:\\Folder\\.hidden", "Local ID=NODE7\r\n");
  // The four locations are the folder itself, the folder with a trailing backslash, a dot-named
  // file that does not exist and the existing hidden file.
  for (const char* status : {"C:\\Folder", "C:\\Folder\\", "C:\\Folder\\.fresh", "C:\\Folder\\.hidden"}) {
    // Resetting the modules makes each pass read the locations file again.
    ResetModules();
    data::DataModule().DatabankTempDir = "C:\\TEMP";
    env_.WriteFile(kLocations, std::string("STATUS=") + status + "\r\n");
    env_.slept_milliseconds = 0;
    EXPECT_THROW(RegisterApplication("Board"), VekError) << status;
    // The attempts together sleep less than one fake second.
    EXPECT_LT(env_.slept_milliseconds, 1000) << status;
  }
  EXPECT_EQ(env_.ReadFile("C:\\Folder\\.hidden"), "Local ID=NODE7\r\n");
  EXPECT_FALSE(env_.Stat("C:\\Folder\\.fresh").exists);
  // The status location is still the hidden file from the last pass; RetrievePulse is counted with
  // the writes because a missing pulse record is rewritten to 1000.
  for (const std::function<void()>& write : std::vector<std::function<void()>>{
           [] { UnregisterApplication("Board"); }, [] { RegisterAdditionalInformation("Board", "Colour", "red"); },
           [] { RetrievePulse(); }}) {
    EXPECT_THROW(write(), VekError);
  }
  EXPECT_EQ(env_.ReadFile("C:\\Folder\\.hidden"), "Local ID=NODE7\r\n");
}

}  // namespace
}  // namespace vek::status
