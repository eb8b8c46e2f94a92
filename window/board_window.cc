// The window's design-time content, its load (start-up and presence) and its unload.
#include "window/board_window.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "data/module_state.h"
#include "data/query.h"
#include "data/set.h"
#include "file/claim.h"
#include "file/entry_batch.h"
#include "file/module_state.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/files_folder.h"
#include "platform/temporary_folder.h"
#include "platform/text.h"
#include "version.h"

namespace vek::window {
namespace {

// The users folder's files that stand for no user.
bool NamesAUser(const std::string& file) {
  const std::string name = UpperCase(Trim(file));
  return name != "0.0.0.0" && name != "VEKCREATE.DIR";
}

}  // namespace

std::string CaptionForVersion(int major, int minor, int revision) {
  return "Brevant v" + std::to_string(major) + std::to_string(minor) + std::to_string(revision);
}

Window::Window()
    : Caption("Brevant"),
      Client{45, 270, 11400, 8400},
      Label1({0, 0, 648, 192}, "Threads:"),
      Threads({0, 240, 5772, 1425}, ListBox::Selection::kSingle, {"Notes", "Important", "Status"}),
      Label2({5880, 0, 468, 192}, "Users:"),
      IDList({5880, 240, 1692, 1425}, ListBox::Selection::kExtended),
      Label3({0, 1920, 1032, 192}, "Current thread:"),
      Thread({0, 2160, 7572, 288}, false),
      Label4({0, 2520, 900, 192}, "Message(s):"),
      MSGList({0, 2760, 492, 1248}, ListBox::Selection::kSingle, {"1"}),
      // "Dubbleclick" is the form's own text, as users and screenshots know it; keep it.
      MSG({480, 2760, 7092, 1392}, true, "Dubbleclick here to write a reply"),
      Label5({0, 0, 1100, 192}, "Conversation:"),
      Conversation({0, 0, 0, 0}),
      Add({0, 4200, 2052, 372}, "Add", true),
      ClearDB({5160, 4200, 1332, 372}, "Clear databank", true),
      ExitNow({6600, 4200, 972, 372}, "Exit", true),
      Parse(1000, true) {
  Resize(Client.width, Client.height);
}

Window::~Window() = default;

void Window::Load() {
  Caption = CaptionForVersion(kVersionMajor, kVersionMinor, kVersionRevision);

  Env& env = CurrentEnv();
  const std::string temporary = TemporaryFolderFromEnvironment(env);
  // With both temporary folders set, neither layer runs its own initialisation.
  data::DataModule().DatabankTempDir = temporary;
  file::FileModule().InterfaceTempDir = temporary;

  ReadLocations();
  // Two boards on one queue would take each other's entries: the second stops before it
  // records anything. A claim that fails for another reason (the queue's folder is
  // missing, say) is tried again, and its reason shown, by every tick.
  try {
    ClaimIncomingQueue();
  } catch (const VekError& error) {
    if (error.kind() == ErrorKind::kFileInUse) {
      queue_refusal_ = error.what();
      unloaded_ = true;
      Parse.enabled = false;
      return;
    }
  }
  if (ClusterNodesDir.empty() || POInputFile.empty() || StatusDatabank.empty()) {
    env.Desktop().Beep();
  }
  ListUsers();
  RecordPresence();
  LoadExtras();

  Threads.Select(0);
  ThreadsClick();
}

void Window::LoadExtras() {
  // What the board adds around the form must not stop its start: a step that fails is
  // named in the status line and the next one runs.
  const auto step = [this](const char* what, const auto& run) {
    try {
      run();
    } catch (const std::exception& error) {
      if (StatusText.empty()) StatusText = std::string(what) + ": " + error.what();
    }
  };
  // Read from the board's own STATUS setting: locating STATUS anew could write a location.
  step("Reading the local identity", [this] {
    if (!Trim(StatusDatabank).empty()) LocalID = Trim(data::Query(StatusDatabank, "Local ID"));
  });
  step("Listing the stored threads", [this] { ListStoredThreads(); });
  step("Reading what was read", [this] {
    TakeCounts();
    notices_ = !EqualNoCase(Trim(data::Query(ReadDatabank(), "Notices")), "No");
  });
  step("Recording the presence in the node file", [this] { KeepPresence(true); });
}

void Window::ReadLocations() {
  ClusterNodesDir = data::Query(kLocationsDatabank, "VEKC Cluster Nodes");
  POInputFile = data::Query(kLocationsDatabank, "VEKC PO Input");
  StatusDatabank = data::Query(kLocationsDatabank, "STATUS");
  const std::string program_folder = FilesFolder(CurrentEnv());
  InterfaceFile = data::Query(kLocationsDatabank, "Brevant interface");
  if (InterfaceFile.empty()) {
    InterfaceFile = program_folder + "\\Input.Pof";
    data::Set(kLocationsDatabank, "Brevant interface", InterfaceFile);
  }
  BoardDatabank = data::Query(kLocationsDatabank, "Brevant data");
  if (BoardDatabank.empty()) {
    BoardDatabank = program_folder + "\\BrvData";
    data::Set(kLocationsDatabank, "Brevant data", BoardDatabank);
  }
}

void Window::ClaimIncomingQueue() {
  if (queue_claim_ != nullptr && claimed_queue_ == InterfaceFile) return;
  queue_claim_.reset();
  try {
    queue_claim_ = file::ClaimQueue(InterfaceFile, "board");
  } catch (const VekError& error) {
    // Without its folder there is no queue to serve: the intake names the missing folder.
    if (error.kind() == ErrorKind::kPathNotFound) return;
    throw;
  }
  claimed_queue_ = InterfaceFile;
}

void Window::ListUsers() {
  // Without a users folder there are no users; the root folder is never taken instead.
  if (ClusterNodesDir.empty()) return;
  Env& env = CurrentEnv();
  const std::vector<std::string> names = env.ListFiles(ClusterNodesDir + "\\*");
  for (size_t i = 0; i < names.size(); ++i) {
    // Each name after the first is a further fetch, and so is the empty one that ends
    // the listing; the window handles its events after each of them.
    if (i > 0) env.Desktop().HandlePendingEvents();
    if (NamesAUser(names[i])) IDList.AddItem(names[i]);
  }
  if (!names.empty()) env.Desktop().HandlePendingEvents();
}

void Window::UsersChanged() {
  std::vector<std::string> users;
  if (!ClusterNodesDir.empty()) {
    for (const std::string& name : CurrentEnv().ListFiles(ClusterNodesDir + "\\*")) {
      if (NamesAUser(name)) users.push_back(name);
    }
  }
  // An unchanged list is left alone, so that a presence write keeps the user's choice
  // and the view's place in the list untouched.
  if (users != IDList.Items()) {
    std::vector<std::string> chosen;
    for (const int index : IDList.SelectedIndexes()) chosen.push_back(IDList.Item(index));
    IDList.Clear();
    for (const std::string& user : users) {
      IDList.AddItem(user);
      if (std::find(chosen.begin(), chosen.end(), user) != chosen.end()) IDList.SetSelected(IDList.Count() - 1, true);
    }
  }
  ReadPeers();
}

void Window::RecordPresence() {
  Env& env = CurrentEnv();
  const LocalDateTime now = env.Now();
  data::Set(StatusDatabank, "Brevant running", "Yes");
  data::Set(StatusDatabank, "Brevant last login version", Caption);
  data::Set(StatusDatabank, "Brevant last login date (DDMMMYYYY)", DayMonthYearText(now));
  data::Set(StatusDatabank, "Brevant last login time (HH:MM:SS)", TimeText(now));
  data::Set(StatusDatabank, "Brevant path",
            env.ProgramFolder() + "\\" + env.ExecutableBaseName() + ".EXE");
}

void Window::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  Parse.enabled = false;
  {
    // Entries the intake handled leave the queue before the board goes: its progress
    // record would not be trusted after a restart of the machine.
    try {
      FinishIntake();
    } catch (const std::exception&) {
      // They stay queued, and the record keeps a restart of the board from taking them
      // again.
    }
  }
  data::Set(StatusDatabank, "Brevant running", "No");
  KeepPresence(false);
  queue_claim_.reset();
}

void Window::ExitNowClick() { Unload(); }

}  // namespace vek::window
