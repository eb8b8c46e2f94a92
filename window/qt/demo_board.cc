#include "window/qt/demo_board.h"

#include <stdlib.h>

#include "data/set.h"
#include "file/entry_queue.h"
#include "platform/env.h"
#include "window/stamp_text.h"

namespace vek::window::qt {

int SetUpDemoBoard(const std::string& drive_folder) {
  ::setenv("VEK_DRIVE_C", drive_folder.c_str(), 1);
  ::setenv("VEK", "C:\\TEMP", 1);
  Env& env = CurrentEnv();
  for (const char* folder : {"C:\\TEMP", "C:\\Nodes", "C:\\Cluster", "C:\\Brevant"}) {
    env.CreateFolders(folder);
  }
  for (const char* node : {"C:\\Nodes\\0.0.0.0", "C:\\Nodes\\NODE1", "C:\\Nodes\\NODE2",
                           "C:\\Nodes\\NODE7", "C:\\Nodes\\NODE9"}) {
    env.OpenForAppending(node);
  }
  // NODE7's board runs; NODE9's stopped an hour ago.
  data::Set("C:\\Nodes\\NODE7", "Brevant running", "Yes");
  data::Set("C:\\Nodes\\NODE7", "Brevant last seen", StampText(env.Now()));
  data::Set("C:\\Nodes\\NODE9", "Brevant running", "No");
  data::Set("C:\\Nodes\\NODE9", "Brevant last seen", "2026-01-01 09:00:00");
  data::Set("C:\\FileLoc", "VEKC Cluster Nodes", "C:\\Nodes");
  data::Set("C:\\FileLoc", "VEKC PO Input", "C:\\Cluster\\PO.Pof");
  data::Set("C:\\FileLoc", "STATUS", "C:\\Cluster\\STATUS");
  data::Set("C:\\FileLoc", "Brevant interface", "C:\\Brevant\\Input.Pof");
  data::Set("C:\\FileLoc", "Brevant data", "C:\\Brevant\\BrvData");
  data::Set("C:\\Cluster\\STATUS", "Local ID", "NODE1");

  const char* const entries[] = {
      "SET SOURCE = NODE7\r\nNotes,Nightly backup of the cluster databanks finished.",
      "SET SOURCE = NODE2\r\nImportant,Kemptor repaired STATUS on NODE2.",
      "SET SOURCE = NODE9\r\nNotes,NODE9 joins the cluster this afternoon.",
      "SET SOURCE = NODE7\r\nBuilds,Build 201 is ready, tests passed.",
      "SET SOURCE = NODE2\r\nNotes,Meeting at 10, in the small room, bring the plans.",
      "SET SOURCE = NODE1\r\nNotes,I will bring the printed plans and the new rack layout for the second "
      "floor. NODE9 can have the spare switch from the store room once it has joined.",
      "SET SOURCE = NODE7\r\nNotes,Good, then the backup window moves to 22:00 tonight.",
  };
  std::string queue = "C:\\Brevant\\Input.Pof";
  for (const char* entry : entries) file::WriteEntry(&queue, entry);
  return static_cast<int>(sizeof entries / sizeof entries[0]);
}

}  // namespace vek::window::qt
