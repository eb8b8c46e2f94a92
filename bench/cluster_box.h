#pragma once

// A cluster in a box for the benchmarks that run the programs themselves: nodes laid out
// in a fresh temporary folder as scripts/cluster lays them out (each node its own drive
// C:, all nodes sharing drive S: with the cluster-nodes folder and every incoming
// interface file), and their boards (offscreen) and relays started as processes, output
// kept in each node's logs folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"

extern char** environ;

namespace vek::bench {

// The folder of this program's executable.
inline std::string ProgramFolder() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  const std::string path(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  return path.substr(0, path.find_last_of('/'));
}

// The board and the relay built beside the benchmarks ("" when one is missing).
inline std::string BuiltProgram(const std::string& relative) {
  const std::string path = ProgramFolder() + "/../" + relative;
  return ::access(path.c_str(), X_OK) == 0 ? path : "";
}

// The argument and environment lists that posix_spawn takes: `program` with `arguments`,
// and this process's environment with `variables` in place of the same names.
class SpawnLists {
 public:
  SpawnLists(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& variables)
      : environment_(variables), arguments_{program} {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('=') + 1);
      bool replaced = false;
      for (const std::string& variable : variables) replaced = replaced || variable.rfind(name, 0) == 0;
      if (!replaced) environment_.push_back(text);
    }
    arguments_.insert(arguments_.end(), arguments.begin(), arguments.end());
    for (std::string& text : environment_) envp_.push_back(text.data());
    envp_.push_back(nullptr);
    for (std::string& text : arguments_) argv_.push_back(text.data());
    argv_.push_back(nullptr);
  }
  // The lists point into the strings held here.
  SpawnLists(const SpawnLists&) = delete;
  SpawnLists& operator=(const SpawnLists&) = delete;

  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> environment_;
  std::vector<std::string> arguments_;
  std::vector<char*> envp_;
  std::vector<char*> argv_;
};

// A started program; ended (TERM, then KILL after 5 s) when destroyed.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& variables, const std::string& output) {
    const SpawnLists lists(program, arguments, variables);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, lists.argv(), lists.envp());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw VekError(ErrorKind::kCannotStart, program, "posix_spawn");
  }
  ~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it is still running.
  bool running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = 0;
};

class ClusterBox {
 public:
  ClusterBox() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vek-box-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw VekError(ErrorKind::kPathNotFound, pattern, "mkdtemp");
    root_ = pattern;
  }
  ~ClusterBox() {
    programs_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ClusterBox(const ClusterBox&) = delete;
  ClusterBox& operator=(const ClusterBox&) = delete;

  // Lays out a node; `board_data` is its board databank's first content.
  void SetUpNode(const std::string& node, const std::string& board_data) {
    const std::string c = DriveC(node);
    const std::string s = Shared();
    for (const std::string& folder : {c + "/VEK/Temp", s + "/Interfaces/" + node, s + "/Nodes", Logs(node),
                                      root_ + "/" + node + "/runtime", root_ + "/" + node + "/xdg"}) {
      std::filesystem::create_directories(folder);
    }
    std::filesystem::permissions(root_ + "/" + node + "/runtime", std::filesystem::perms::owner_all);
    Write(c + "/FileLoc", "VEKC Cluster Nodes=S:\\Nodes\r\nVEKC PO Input=C:\\VEK\\Outgoing.Pof\r\n"
                          "STATUS=C:\\VEK\\STATUS\r\nBrevant interface=S:\\Interfaces\\" + node +
                          "\\Brevant.Pof\r\nBrevant data=C:\\VEK\\BrvData\r\nTemporary path=C:\\VEK\\Temp\r\n");
    Write(c + "/VEK/STATUS", "Local ID=" + node + "\r\nPulse=1000\r\n");
    Write(s + "/Nodes/" + node, "Brevant interface=S:\\Interfaces\\" + node + "\\Brevant.Pof\r\nUser interface=S:\\Interfaces\\" +
                                    node + "\\User.Pof\r\n");
    Write(c + "/VEK/BrvData", board_data);
    for (const std::string& empty : {c + "/VEK/Outgoing.Pof", s + "/Interfaces/" + node + "/Brevant.Pof",
                                     s + "/Interfaces/" + node + "/User.Pof"}) {
      Write(empty, "");
    }
  }

  // The environment of a node's programs; `extra` added.
  std::vector<std::string> Variables(const std::string& node, const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> variables{"VEK_DRIVE_C=" + DriveC(node),
                                       "VEK_DRIVE_S=" + Shared(),
                                       "XDG_DATA_HOME=" + root_ + "/" + node + "/xdg",
                                       "XDG_CONFIG_HOME=" + root_ + "/" + node + "/xdg",
                                       "XDG_RUNTIME_DIR=" + root_ + "/" + node + "/runtime",
                                       "VEK=C:\\VEK\\Temp",
                                       "TEMP=",
                                       "TMP=",
                                       "QT_QPA_PLATFORM=offscreen"};
    variables.insert(variables.end(), extra.begin(), extra.end());
    return variables;
  }

  // Starts a node's board; null when the board is not built.
  ChildProcess* StartBoard(const std::string& node, const std::vector<std::string>& extra = {}) {
    const std::string board = BuiltProgram("window/brevant");
    if (board.empty()) return nullptr;
    programs_.push_back(std::make_unique<ChildProcess>(board, std::vector<std::string>{}, Variables(node, extra),
                                                       Logs(node) + "/board.out"));
    return programs_.back().get();
  }

  // Starts a node's relay; null when the relay is not built.
  ChildProcess* StartRelay(const std::string& node) {
    const std::string relay = BuiltProgram("tools/vek-relay");
    if (relay.empty()) return nullptr;
    programs_.push_back(std::make_unique<ChildProcess>(
        relay, std::vector<std::string>{"--log", "C:\\VEK\\Relay.log"}, Variables(node), Logs(node) + "/relay.out"));
    return programs_.back().get();
  }

  std::string DriveC(const std::string& node) const { return root_ + "/" + node + "/C"; }
  std::string Shared() const { return root_ + "/shared"; }
  std::string Logs(const std::string& node) const { return root_ + "/" + node + "/logs"; }
  std::string Root() const { return root_; }

 private:
  static void Write(const std::string& host, const std::string& bytes) {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::string root_;
  std::vector<std::unique_ptr<ChildProcess>> programs_;
};

}  // namespace vek::bench
