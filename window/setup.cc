// Beside the form: the settings a first start asks for, written as an administrator
// would write them with the command-line tool.
#include <string>

#include "data/paths.h"
#include "data/query.h"
#include "data/set.h"
#include "file/entry_text.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/files_folder.h"
#include "platform/text.h"
#include "window/board_window.h"

namespace vek::window {

bool Window::NeedsSetup() const { return ClusterNodesDir.empty() || POInputFile.empty() || StatusDatabank.empty(); }

Setup Window::CurrentSetup() {
  Setup setup;
  setup.outgoing_queue = POInputFile;
  setup.users_folder = ClusterNodesDir;
  // Without a STATUS databank yet, STATUS in the files folder is proposed and no node name is
  // read.
  setup.status = StatusDatabank.empty() ? FilesFolder(CurrentEnv()) + "\\STATUS" : StatusDatabank;
  if (!StatusDatabank.empty()) setup.node = Trim(data::Query(StatusDatabank, "Local ID"));
  setup.create_node_file = true;
  return setup;
}

std::string Window::SetupFault(const Setup& setup) const {
  const std::string node = Trim(setup.node);
  if (node.empty()) return "Name this node";
  // Both name checks must pass, because the name becomes a file name in the users folder and the
  // Local ID value.
  if (!IsSafeNodeName(node) || !file::IsPlainNodeName(node)) {
    return "A node's name may not hold \\ / : * ? \" < > | [ ] or a control character";
  }
  const std::pair<const char*, const std::string*> places[] = {{"the outgoing queue", &setup.outgoing_queue},
                                                                {"the users folder", &setup.users_folder},
                                                                {"the STATUS databank", &setup.status}};
  // The locations are checked in order and the first fault is returned, so the user sees one
  // problem at a time.
  for (const auto& [what, place] : places) {
    if (Trim(*place).empty()) return std::string("Name ") + what;
    if (place->find_first_of("\r\n") != std::string::npos) return std::string("A line break in ") + what;
  }
  // The users folder must already exist only when a node file is to be made, and it is resolved as
  // a databank path before it is checked.
  if (setup.create_node_file && !CurrentEnv().Stat(data::ResolveDatabankPath(Trim(setup.users_folder))).exists) {
    return "The users folder does not exist, so this node's file cannot be made in it";
  }
  return "";
}

void Window::ApplySetup(const Setup& setup) {
  const std::string fault = SetupFault(setup);
  // ApplySetup refuses whatever SetupFault refuses, with the same message, so nothing is written
  // for a faulty setup.
  if (!fault.empty()) throw VekError(ErrorKind::kInvalidArgument, kLocationsDatabank, fault);
  const std::string node = Trim(setup.node);
  // Each value is trimmed before it is stored, just as SetupFault trimmed it when checking.
  data::Set(kLocationsDatabank, "VEKC Cluster Nodes", Trim(setup.users_folder));
  data::Set(kLocationsDatabank, "VEKC PO Input", Trim(setup.outgoing_queue));
  data::Set(kLocationsDatabank, "STATUS", Trim(setup.status));
  // The node name goes into the chosen STATUS databank, where CurrentSetup and TakeSetup read it
  // back as Local ID.
  data::Set(Trim(setup.status), "Local ID", node);
  if (setup.create_node_file) {
    // A node file another board keeps is left alone: it may name other queues.
    const std::string node_file = Trim(setup.users_folder) + "\\" + node;
    if (!CurrentEnv().FileExists(data::ResolveDatabankPath(node_file))) {
      data::Set(node_file, "Brevant interface", InterfaceFile);
    }
  }
}

void Window::TakeSetup() {
  // ReadLocations must run first, because LocalID is then read from the StatusDatabank it loads;
  // the user list and presence are rebuilt under that ID.
  ReadLocations();
  if (!StatusDatabank.empty()) LocalID = Trim(data::Query(StatusDatabank, "Local ID"));
  IDList.Clear();
  ListUsers();
  RecordPresence();
  KeepPresence(true);
}

}  // namespace vek::window
