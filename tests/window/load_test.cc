// Start-up, presence and shutdown of the board window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/module_state.h"
#include "file/module_state.h"
#include "platform/process_identity.h"
#include "tests/support/temporary_folder_cases.h"
#include "tests/window/board_fixture.h"
#include "version.h"

namespace vek::window {
namespace {

TEST(CaptionTest, RunsTheVersionNumbersTogether) {
  EXPECT_EQ(CaptionForVersion(2, 0, 1), "Brevant v201");
  EXPECT_EQ(CaptionForVersion(1, 10, 3), "Brevant v1103");
}

using LoadTest = BoardTest;

TEST_F(LoadTest, TemporaryFolderComesFromVekTempTmpThenProgramFolder) {
  for (const testing::TemporaryFolderCase& c : testing::kTemporaryFolderCases) {
    ResetModules();
    testing::SetTemporaryFolderVariables(env, c);
    Window fresh;
    fresh.Load();
    EXPECT_EQ(data::DataModule().DatabankTempDir, c.folder);
    EXPECT_EQ(file::FileModule().InterfaceTempDir, c.folder);
  }
}

TEST_F(LoadTest, WithoutLocationsTakesTheTwoDefaultsWritesThemBackAndBeepsOnce) {
  window.Load();
  EXPECT_EQ(window.Caption, CaptionForVersion(kVersionMajor, kVersionMinor, kVersionRevision));
  EXPECT_EQ(window.InterfaceFile, "C:\\PROG\\Input.Pof");
  EXPECT_EQ(window.BoardDatabank, "C:\\PROG\\BrvData");
  EXPECT_EQ(window.ClusterNodesDir, "");
  EXPECT_EQ(window.POInputFile, "");
  EXPECT_EQ(window.StatusDatabank, "");
  EXPECT_EQ(data::Query("C:\\FileLoc", "Brevant interface"), "C:\\PROG\\Input.Pof");
  EXPECT_EQ(data::Query("C:\\FileLoc", "Brevant data"), "C:\\PROG\\BrvData");
  EXPECT_EQ(env.desktop.beeps, 1);
  EXPECT_EQ(window.IDList.Count(), 0);
}

TEST_F(LoadTest, FromADriveRootTheDefaultsHoldTwoBackslashes) {
  env.SetProgramFolder("C:\\");
  window.Load();
  EXPECT_EQ(window.InterfaceFile, "C:\\\\Input.Pof");
  EXPECT_EQ(data::Query("C:\\FileLoc", "Brevant data"), "C:\\\\BrvData");
}

TEST_F(LoadTest, EachMissingLocationGivesOneBeepInAll) {
  struct Case {
    const char* missing;
    int beeps;
  } cases[] = {
      {"", 0},
      {"VEKC Cluster Nodes", 1},
      {"VEKC PO Input", 1},
      {"STATUS", 1},
  };
  for (const Case& c : cases) {
    ResetModules();
    env.desktop.beeps = 0;
    WriteLocations();
    if (*c.missing != '\0') data::Set("C:\\FileLoc", c.missing, "");
    Window fresh;
    fresh.Load();
    EXPECT_EQ(env.desktop.beeps, c.beeps) << c.missing;
  }
}

TEST_F(LoadTest, SecondStartWritesNothingToTheLocations) {
  WriteLocations();
  const std::string before = env.ReadFile("C:\\FileLoc");
  window.Load();
  EXPECT_EQ(env.ReadFile("C:\\FileLoc"), before);
  EXPECT_EQ(window.InterfaceFile, kInput);
  EXPECT_EQ(window.BoardDatabank, kBoard);
  EXPECT_EQ(window.POInputFile, kOutput);
  EXPECT_EQ(window.StatusDatabank, kStatus);
  EXPECT_EQ(window.ClusterNodesDir, kNodes);
}

TEST_F(LoadTest, UsersAreTheNodeFilesAsListedWithoutNullIdentityAndCreateMarker) {
  WriteLocations({"0.0.0.0", "vekcreate.dir", " VekCreate.Dir ", "NODE7", "node2 ", ".hidden"});
  env.CreateFolders(std::string(kNodes) + "\\FOLDER");
  std::vector<int> users_at_each_round;
  env.desktop.on_events = [&] { users_at_each_round.push_back(window.IDList.Count()); };
  window.Load();
#ifdef _WIN32
  // Windows drops blanks at the end of a file name when it makes the file.
  EXPECT_EQ(window.IDList.Items(), (std::vector<std::string>{"NODE7", "node2"}));
#else
  EXPECT_EQ(window.IDList.Items(), (std::vector<std::string>{"NODE7", "node2 "}));
#endif
  // The listing gives " VekCreate.Dir ", 0.0.0.0, NODE7, "node2 ", vekcreate.dir. The
  // window handles its events after each further fetch, before looking at the name, and
  // after the empty fetch that ends the listing.
  EXPECT_EQ(users_at_each_round, (std::vector<int>{0, 0, 1, 2, 2}));
}

TEST_F(LoadTest, AnEmptyUsersSettingListsNoUsersInsteadOfTheRootFolder) {
  WriteLocations();
  data::Set("C:\\FileLoc", "VEKC Cluster Nodes", "");
  env.WriteFile("C:\\ROOTFILE", "");
  window.Load();
  EXPECT_EQ(window.IDList.Count(), 0);
  EXPECT_EQ(env.desktop.event_rounds, 0);
}

TEST_F(LoadTest, RecordsPresenceAndShowsTheNewestNote) {
  WriteLocations();
  env.WriteFile(kBoard, "Notes1=[NODE7] first\r\nNotes2=[NODE2] second\r\n");
  window.Load();
  EXPECT_EQ(StatusRecord("Brevant running"), "Yes");
  EXPECT_EQ(StatusRecord("Brevant last login version"), window.Caption);
  EXPECT_EQ(StatusRecord("Brevant last login date (DDMMMYYYY)"), "05Jul2003");
  EXPECT_EQ(StatusRecord("Brevant last login time (HH:MM:SS)"), "14:23:45");
  EXPECT_EQ(StatusRecord("Brevant path"), "C:\\PROG\\brevant.EXE");
  EXPECT_EQ(window.Threads.ListIndex(), 0);
  EXPECT_EQ(window.Thread.text, "Notes");
  EXPECT_EQ(window.MSGList.Items(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(window.MSGList.Text(), "2");
  EXPECT_EQ(window.MSG.text, "[NODE2] second");
  EXPECT_TRUE(window.MSG.locked);
  EXPECT_FALSE(window.Add.enabled);
}

TEST_F(LoadTest, UnloadRecordsThatTheBoardNoLongerRunsOnce) {
  WriteLocations();
  window.Load();
  const std::string version = StatusRecord("Brevant last login version");
  env.Advance(3600);
  window.ExitNowClick();
  EXPECT_TRUE(window.Unloaded());
  EXPECT_FALSE(window.Parse.enabled);
  EXPECT_EQ(StatusRecord("Brevant running"), "No");
  EXPECT_EQ(StatusRecord("Brevant last login version"), version);
  EXPECT_EQ(StatusRecord("Brevant last login time (HH:MM:SS)"), "14:23:45");
  data::Set(kStatus, "Brevant running", "Yes");
  window.Unload();  // closing the window after Exit changes nothing more
  EXPECT_EQ(StatusRecord("Brevant running"), "Yes");
}

// A board started on the queue another board serves, in any spelling of it, stops at
// its load naming the holder, and writes nothing then or at its unload; once the first
// board ends, another may start on it.
TEST_F(LoadTest, ASecondBoardOnTheSameQueueStopsAndNamesTheFirst) {
  LoadBoard();
  std::vector<std::string> spellings = {kInput, "C:\\BREVANT\\INPUT.POF", "c:\\brevant\\input.pof",
                                        "C:\\Nodes\\..\\Brevant\\Input.Pof"};
#ifndef _WIN32
  spellings.push_back(env.Host(kInput));
#endif
  const std::string node_file = std::string(kNodes) + "\\NODE1";
  for (const std::string& spelling : spellings) {
    ResetModules();
    data::Set("C:\\FileLoc", "Brevant interface", spelling);
    const std::string status = env.ReadFile(kStatus);
    const std::string presence = env.Exists(node_file) ? env.ReadFile(node_file) : "";
    Window second;
    second.Load();
    EXPECT_THAT(second.QueueRefusal(), ::testing::HasSubstr("another board is running on it: " + ProcessIdentity()))
        << spelling;
    EXPECT_TRUE(second.Unloaded()) << spelling;
    second.Unload();
    EXPECT_EQ(env.ReadFile(kStatus), status) << spelling;
    EXPECT_EQ(env.Exists(node_file) ? env.ReadFile(node_file) : "", presence) << spelling;
  }
  window.Unload();
  ResetModules();
  Window next;
  next.Load();
  EXPECT_EQ(next.QueueRefusal(), "");
  EXPECT_FALSE(next.Unloaded());
}

}  // namespace
}  // namespace vek::window
