#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/controls.h"

// The Brevant board window as plain state and handlers, without any toolkit. A view shows
// the controls, forwards the user's events to the handlers and then refreshes itself from
// the controls.
namespace vek {
class FileLock;
}
namespace vek::file {
class EntryBatch;
struct TakenEntry;
}

namespace vek::window {

// The databank that names where the board's files and the cluster's are.
inline constexpr char kLocationsDatabank[] = "C:\\FileLoc";

// The activity log in the program folder that receives the board's own notes.
inline constexpr char kActivityLog[] = "Brevant.log";

// The caption for a program version: "Brevant v" and the three numbers run together.
std::string CaptionForVersion(int major, int minor, int revision);

// The board's own records beside the board databank: the time each message arrived
// (key: the message's key), what the user has read (key: "Read " and the thread), and
// where a message's lines broke (key: the message's key; value: the stored text's length,
// then the places of the spaces that stand for the breaks in it, counted in bytes from 0,
// all separated by spaces). A board line holds no line break, so the stored text keeps
// its spaces for every other reader.
inline constexpr char kArrivalsSuffix[] = ".times";
inline constexpr char kReadSuffix[] = ".read";
inline constexpr char kLinesSuffix[] = ".lines";
// A side databank past this size is started afresh before its next change: each change
// reads it whole, and what it holds (times, read marks) is worth less than that.
inline constexpr int64_t kSideDatabankLimit = 16 * 1024 * 1024;

// One message of the shown thread as the conversation view shows it.
struct ConversationLine {
  int32_t number = 0;
  std::string sender;   // the identity in brackets at the front, "" when there is none
  std::string text;     // the message after the sender, with its line breaks (LF)
  std::string arrival;  // "yyyy-mm-dd hh:mm:ss", "" when unknown
  std::string time;     // the arrival as a reader wants it: "hh:mm" today, else with the date
  std::string day;      // "Today", "Yesterday" or the date when the day differs from the
                        // message before's, "" otherwise
  bool own = false;     // sent by this node
};

// A stored message that holds the text searched for.
struct SearchHit {
  std::string thread;
  int32_t number = 0;
  std::string message;
};

// A message noted as arrived, for a notice.
struct Arrival {
  std::string thread;
  int32_t number = 0;   // 0 when none has arrived since the load
  std::string sender;   // "" when there is none
  std::string text;     // the message after the sender
};

// A node identity names a file in the cluster-nodes folder; it must not reach another.
bool IsSafeNodeName(const std::string& node);

// What the first start asks for when the board's settings are missing.
struct Setup {
  std::string node;            // this node's identity: "Local ID" in the STATUS databank
  std::string outgoing_queue;  // "VEKC PO Input" in the locations databank
  std::string users_folder;    // "VEKC Cluster Nodes"
  std::string status;          // "STATUS": where the STATUS databank is
  bool create_node_file = false;  // names this node's incoming queue in its node file
};

// Whether a user's board runs, as its node file says.
enum class Presence { kUnknown, kRunning, kStopped, kSelf };

// How long a board's "last seen" stays fresh: the board writes it every minute.
inline constexpr int kPresenceSeconds = 60;
inline constexpr int kStaleSeconds = 3 * kPresenceSeconds;
// How often the peers' node files are looked at, so that a start or a clean exit shows
// within seconds.
inline constexpr int kPeerLookSeconds = 5;

class Window {
 public:
  // Creates the window with its design-time content; nothing is read or written.
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // ----- events -----
  // Starts the service: caption, temporary folders, locations, users, presence, and the
  // first thread. Lets the desktop handle pending events after each further user name.
  void Load();
  // Records that the service no longer runs. Runs once; later calls do nothing.
  void Unload();
  // One tick of the Parse timer: handles the entries at the top of the incoming interface
  // file, as many as about 20 ms of work allow, and removes them from it. A batch that
  // the budget cuts short goes on at the next tick, and its entries then leave the queue
  // in ticks of their own, each doing a bounded part of the rewrite. A tick that starts
  // while another is running does nothing.
  void ParseTimer();
  // Thread selection: lists the selected thread's message numbers and shows the newest.
  void ThreadsClick();
  // Message display: shows the selected message, locked, with Add disabled.
  void MSGListClick();
  // Post mode: an empty, unlocked MSG and an enabled Add.
  void MSGDblClick();
  // Selects every user.
  void IDListDblClick();
  // Post mode for a reply to the shown message: its sender, when listed under the users
  // and not this node, becomes the one selected user.
  void WriteReply();
  // Lays the controls out for the window's client area in twips: margins all round, the
  // lists, the conversation and the message box share the height beyond their minimum,
  // the buttons stand at the bottom. A size below the minimum is laid out as the minimum.
  void Resize(int32_t width, int32_t height);
  static constexpr int32_t kMinimumWidth = 6000;
  static constexpr int32_t kMinimumHeight = 5400;
  // Sends the post in MSG to the selected users and to the local service.
  void AddClick();
  // Clears the board databank.
  void ClearDBClick();
  // Unloads the window; the view closes it when Unloaded() turns true.
  void ExitNowClick();

  // ----- beside the form -----
  // Whether the users folder, the outgoing queue or the STATUS databank is not set (the
  // load beeps then).
  bool NeedsSetup() const;
  // The settings as they stand, for the setup to start from.
  Setup CurrentSetup();
  // Why `setup` cannot be written, or "" when it can.
  std::string SetupFault(const Setup& setup) const;
  // Writes `setup` into the locations databank, the STATUS databank and, when asked,
  // this node's file (only when it has none yet). Fails, writing nothing, for a setup
  // with a fault.
  void ApplySetup(const Setup& setup);
  // Takes the settings written: the locations, the local identity, the users and the
  // presence.
  void TakeSetup();
  // A tick of Parse followed by the look for new messages and, once a minute, the
  // presence in the node file. A failing intake does not stop the other two.
  void Tick();
  // Whether the last tick, which did not fail, left work that the next one does at once:
  // entries in the queue past its budget, or stored messages not noted yet. A view runs
  // the next tick in its event loop's next turn then, so that a backlog shows as fast as
  // it is stored while the window stays responsive.
  bool Behind() const { return behind_; }
  // The users folder changed (a node file made, written or removed): lists its users
  // afresh, those still there keeping their selection, and reads their presence now.
  void UsersChanged();
  // Notes messages stored since the last look (by the intake or another program): their
  // time of arrival, the unread counts, and the numbers of the shown thread, whose
  // selection stays where the user left it.
  void CheckForArrivals();
  // The user edited the draft: Add takes a click again.
  void DraftChanged();
  // Escape: back from post mode to the selected message.
  void LeavePostMode();
  // Shows message `number` of the thread listed at `thread_index`.
  void ShowMessage(int thread_index, int32_t number);
  // Whether a view action would throw away a draft the user typed.
  bool DraftAtRisk() const { return !MSG.locked && !MSG.text.empty(); }
  // A draft left for another thread is kept for the thread shown while it was written
  // (with the thread it goes to and the users chosen), and comes back in post mode when
  // that thread is shown again. Keeping nothing when there is no draft.
  void KeepDraft();
  void TakeBackDraft();
  // Drafts that wait in threads not shown; leaving the board would lose them.
  size_t KeptDrafts() const { return drafts_.size(); }
  // Messages of the listed threads, for the question before clearing.
  int64_t StoredMessageCount();
  std::string ClearQuestion();
  // Message `number` of the shown thread split for the conversation view.
  ConversationLine MessageLine(int32_t number);
  // Messages of every listed thread that hold `text` (any letter case), at most `limit`.
  std::vector<SearchHit> Search(const std::string& text, size_t limit);
  // The messages of the thread listed at `index` the user has not seen yet.
  int32_t UnreadCount(int index) const;
  // The number of the first message of the shown thread that was new when it was shown,
  // 0 when none was.
  int32_t FirstNewMessage() const { return first_new_; }
  // Messages noted as new since the load; the view notices when it grows.
  int64_t Arrivals() const { return arrivals_; }
  // The message noted last of those that others sent, as stored.
  Arrival LatestArrival();
  // Unread messages of every listed thread together.
  int64_t UnreadTotal() const;
  // Whether a post has somewhere to go: without an outgoing queue nothing is sent.
  bool CanSend() const;
  Presence UserPresence(int index) const;
  // Whether a message arriving while the window is inactive is announced.
  bool Notices() const { return notices_; }
  void SetNotices(bool on);
  // The status line: identity, queues, and the outcome of the last post or clear.
  std::string IdentityText() const;
  std::string QueueText();
  std::string StatusText;

  bool Unloaded() const { return unloaded_; }
  // Why the load stopped before the board started, or "" when it did not: another board
  // serves the same incoming queue (and is named). Such a board records nothing and its
  // unload writes nothing.
  const std::string& QueueRefusal() const { return queue_refusal_; }

  // ----- state -----
  // The form's own names for its state and controls (Caption, POInputFile, MSG, ...) are
  // kept in PascalCase on purpose; private members follow the platform layer's style.
  std::string Caption;
  Geometry Client;  // the window's client area at start, twips

  // Locations read at load.
  std::string POInputFile;      // outgoing interface file: replies and posts
  std::string ClusterNodesDir;  // folder whose files name the users
  std::string InterfaceFile;    // incoming interface file polled by Parse
  std::string StatusDatabank;   // receives the presence values
  std::string BoardDatabank;    // the threads' messages
  std::string LocalID;          // this node's identity, read at load

  Label Label1;
  ListBox Threads;
  Label Label2;
  ListBox IDList;
  Label Label3;
  TextBox Thread;
  Label Label4;
  ListBox MSGList;
  TextBox MSG;
  Label Label5;
  Control Conversation;  // the shown thread's messages, drawn by the view
  Button Add;
  Button ClearDB;
  Button ExitNow;
  Timer Parse;

 private:
  void ReadLocations();
  // Claims the incoming queue for this board (file/claim.h) unless it holds it already;
  // fails with kFileInUse while another board holds it.
  void ClaimIncomingQueue();
  void ListUsers();
  void RecordPresence();
  void LoadExtras();
  // False only while the incoming file is missing from a folder that exists.
  bool QueueFileExists();
  bool QueueHoldsEntries();
  // The intake's batch of the incoming file now named, made afresh when the name changed.
  file::EntryBatch& IntakeBatch();
  // Handles the taken entries from next_taken_ on until `deadline` (steady clock) has
  // passed, which sets `*budget_spent`; the failure of the entry that stopped it, if any.
  std::exception_ptr HandleTaken(file::EntryBatch& batch, int64_t deadline, bool* budget_spent);
  // Removes the entries the intake handled from the queue at once, all steps in one.
  void FinishIntake();
  // Stores, answers or drops an entry that EntryFault found fit.
  void HandleEntry(std::string source, const std::string& body);
  // Composes `body` with the local identity and appends it to POInputFile.
  void SendOut(const std::string& body);
  // An entry that makes the tick fail goes to the side file beside the interface file,
  // so that the queue goes on and nothing is lost.
  void SetAside(const std::string& text);
  void LogSetAside(const std::string& reason);
  // A line in the activity log about work done; a log that cannot be written is
  // reported once on standard error and stops nothing.
  void LogNote(const std::string& text);
  // Handles one entry's text: stores it, answers it, sets it aside or drops it when it
  // has no body.
  void TakeEntry(const std::string& text);
  // Why an entry cannot be taken however often it is tried (its source line, its
  // source, its thread name), or "" when it can.
  std::string EntryFault(const std::string& text);

  // Lists after the defaults every thread that has messages in the board databank.
  void ListStoredThreads();
  // Takes the stored and the read count of every listed thread.
  void TakeCounts();
  // The intake stored a message from `sender` in `thread`: it is noted at once, with its
  // time of arrival, when it directly follows the messages noted so far. A post of this
  // node's own counts as read. `line_breaks` is the record of the message's line breaks
  // ("" for none).
  void NoteStored(const std::string& thread, const std::string& sender, const std::string& line_breaks);
  // Message `number` of `thread` is noted as arrived.
  void NoteArrival(const std::string& thread, int32_t number, bool own);
  // Shows the thread a post went to, listing it when it is new.
  void ShowThreadWrittenTo();
  int32_t StoredCount(const std::string& thread);
  // Of `stored` messages of a thread, those noted so far (all of a thread never counted).
  int32_t NotedCount(const std::string& thread, int32_t stored) const;
  void MarkRead(const std::string& thread, int32_t count);
  std::string ArrivalsDatabank() const { return BoardDatabank + kArrivalsSuffix; }
  std::string ReadDatabank() const { return BoardDatabank + kReadSuffix; }
  std::string LinesDatabank() const { return BoardDatabank + kLinesSuffix; }
  // Sets a key of a side databank, made with the board's permissions when missing and
  // started afresh past kSideDatabankLimit.
  void SetBesideBoard(const std::string& side, const std::string& key, const std::string& value);
  // Writes "Brevant running" and "Brevant last seen" into this node's file, and reads
  // the peers' files.
  void KeepPresence(bool running);
  std::string NodeFile(const std::string& node) const;
  void ReadPeers();
  // What a peer's node file says now, weighed against what it said before.
  Presence WeighPeer(const std::string& user, const std::string& running, std::optional<int64_t> seen,
                     int64_t now);

  bool unloaded_ = false;
  std::string queue_refusal_;
  // The claim on the incoming queue named in claimed_queue_, released at the unload.
  std::unique_ptr<FileLock> queue_claim_;
  std::string claimed_queue_;
  bool ticking_ = false;
  bool intake_behind_ = false;  // the last intake stopped with entries still queued
  // The batch is handled: the next ticks remove its entries from the queue.
  bool removal_due_ = false;
  bool behind_ = false;
  struct Draft {
    std::string thread;
    std::string message;
    std::vector<std::string> users;
  };
  // Per shown thread, upper-cased.
  std::map<std::string, Draft> drafts_;
  // The intake's batch of the incoming file named in batch_file_, kept from tick to tick.
  std::unique_ptr<file::EntryBatch> batch_;
  std::string batch_file_;
  // The batch's entries taken from the queue, handled up to next_taken_.
  std::vector<file::TakenEntry> taken_;
  size_t next_taken_ = 0;
  // The files the handled entries went to, not synced yet.
  std::vector<std::string> unsynced_;
  // Per thread, upper-cased: the count last looked at, and the count read.
  std::map<std::string, int32_t> stored_;
  std::map<std::string, int32_t> read_;
  int64_t arrivals_ = 0;
  // The thread (as listed) and number of the message that LatestArrival reads.
  std::string latest_thread_;
  int32_t latest_number_ = 0;
  int32_t first_new_ = 0;
  bool notices_ = true;
  // Messages stored but not noted yet (more than one tick notes), over all threads.
  int64_t unnoted_ = 0;
  std::vector<Presence> presence_;
  // Per peer, upper-cased: the newest "last seen" read from its node file, and the
  // presence shown for it.
  struct PeerSign {
    int64_t newest = INT64_MIN;
    Presence shown = Presence::kUnknown;
  };
  std::map<std::string, PeerSign> peers_;
  int64_t last_presence_ = -1;  // SecondsOf the last presence write
  int64_t last_peer_look_ = -1;  // SecondsOf the last look at the peers
};

}  // namespace vek::window
