#pragma once

#include <cstdint>
#include <string>

#include "window/controls.h"

// The Brevant board window as plain state and handlers, without any toolkit. A view shows
// the controls, forwards the user's events to the handlers and then refreshes itself from
// the controls.
namespace vek::window {

// The activity log in the program folder that receives the board's own notes.
inline constexpr char kActivityLog[] = "Brevant.log";

// The caption for a program version: "Brevant v" and the three numbers run together.
std::string CaptionForVersion(int major, int minor, int revision);

class Window {
 public:
  // Creates the window with its design-time content; nothing is read or written.
  Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // ----- events -----
  // Starts the service: caption, temporary folders, locations, users, presence, and the
  // first thread. Lets the desktop handle pending events after each further user name.
  void Load();
  // Records that the service no longer runs. Runs once; later calls do nothing.
  void Unload();
  // One tick of the Parse timer: handles the entries at the top of the incoming interface
  // file, as many as about 25 ms of work allow, and removes them from it. A tick that
  // starts while another is running does nothing.
  void ParseTimer();
  // Thread selection: lists the selected thread's message numbers and shows the newest.
  void ThreadsClick();
  // Message display: shows the selected message, locked, with Add disabled.
  void MSGListClick();
  // Post mode: an empty, unlocked MSG and an enabled Add.
  void MSGDblClick();
  // Selects every user.
  void IDListDblClick();
  // Lays the controls out for an outer window size in twips.
  void Resize(int32_t width, int32_t height);
  // Sends the post in MSG to the selected users and to the local service.
  void AddClick();
  // Clears the board databank.
  void ClearDBClick();
  // Unloads the window; the view closes it when Unloaded() turns true.
  void ExitNowClick();

  bool Unloaded() const { return unloaded_; }

  // ----- state -----
  // The form's own names for its state and controls (Caption, POInputFile, MSG, ...) are
  // kept in PascalCase on purpose; private members follow the platform layer's style.
  std::string Caption;
  Geometry Frame;  // outer frame on the screen, twips

  // Locations read at load.
  std::string POInputFile;      // outgoing interface file: replies and posts
  std::string ClusterNodesDir;  // folder whose files name the users
  std::string InterfaceFile;    // incoming interface file polled by Parse
  std::string StatusDatabank;   // receives the presence values
  std::string BoardDatabank;    // the threads' messages

  Label Label1;
  ListBox Threads;
  Label Label2;
  ListBox IDList;
  Label Label3;
  TextBox Thread;
  Label Label4;
  ListBox MSGList;
  TextBox MSG;
  Button Add;
  Button ClearDB;
  Button ExitNow;
  Timer Parse;

 private:
  void ReadLocations();
  void ListUsers();
  void RecordPresence();
  // False only while the incoming file is missing from a folder that exists.
  bool QueueFileExists();
  void HandleEntry(const std::string& text, const std::string& body);
  // Composes `body` with the local identity and appends it to POInputFile.
  void SendOut(const std::string& body);
  // An entry that makes the tick fail goes to the side file beside the interface file,
  // so that the queue goes on and nothing is lost.
  void SetAside(const std::string& text);
  void LogSetAside(const std::string& reason);
  // Handles one entry's text: stores it, answers it, sets it aside or drops it when it
  // has no body.
  void TakeEntry(const std::string& text);

  bool unloaded_ = false;
  bool ticking_ = false;
};

}  // namespace vek::window
