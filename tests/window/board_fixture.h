#pragma once

// A board window on a test host: drive C: in a fresh folder, the fake clock at
// 07-05-2003 14:23:45, program folder C:\PROG, and every module's state reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/module_state.h"
#include "data/query.h"
#include "data/set.h"
#include "file/entry_queue.h"
#include "file/module_state.h"
#include "status/module_state.h"
#include "tests/support/store_fixture.h"
#include "window/board_window.h"

namespace vek::window {

inline constexpr char kNodes[] = "C:\\Nodes";
inline constexpr char kInput[] = "C:\\Brevant\\Input.Pof";
inline constexpr char kBoard[] = "C:\\Brevant\\BrvData";
inline constexpr char kOutput[] = "C:\\Cluster\\PO.Pof";
inline constexpr char kStatus[] = "C:\\Cluster\\STATUS";
inline constexpr char kLog[] = "C:\\PROG\\Brevant.log";

inline void ResetModules() {
  data::ResetDataModule();
  file::ResetFileModule();
  status::ResetStatusModule();
}

// The texts of the entries in an interface file, in order: the lines after each header
// line, each followed by CR LF.
inline std::vector<std::string> EntryTexts(const std::string& bytes) {
  std::vector<std::string> texts;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    if (line.compare(0, 3, "---") == 0) {
      texts.emplace_back();
    } else if (!texts.empty()) {
      texts.back() += line + "\r\n";
    }
    start = end + 2;
  }
  return texts;
}

class BoardTest : public testing::StoreFixture<> {
 protected:
  BoardTest() : StoreFixture([] { window::ResetModules(); }) {}

  // A locations databank naming all five places, a users folder holding `users`, and a
  // STATUS databank whose local identity is NODE1.
  void WriteLocations(const std::vector<std::string>& users = {"NODE2", "NODE7", "NODE9"}) {
    env.WriteFile("C:\\FileLoc", std::string("VEKC Cluster Nodes = ") + kNodes +
                                     "\r\nVEKC PO Input = " + kOutput + "\r\nSTATUS = " + kStatus +
                                     "\r\nBrevant interface = " + kInput +
                                     "\r\nBrevant data = " + kBoard + "\r\n");
    env.CreateFolders(kNodes);
    env.CreateFolders("C:\\Brevant");
    for (const std::string& user : users) env.WriteFile(std::string(kNodes) + "\\" + user, "");
    env.WriteFile(kStatus, "Local ID = NODE1\r\n");
  }

  // WriteLocations, an empty incoming queue, and `target` loaded.
  void LoadInto(Window& target, const std::vector<std::string>& users = {"NODE2", "NODE7", "NODE9"}) {
    WriteLocations(users);
    env.WriteFile(kInput, "");
    target.Load();
  }
  void LoadBoard(const std::vector<std::string>& users = {"NODE2", "NODE7", "NODE9"}) {
    LoadInto(window, users);
  }

  void RemoveFile(const std::string& path) {
    if (env.Exists(path)) env.DeleteFile(path);
  }

  void Enqueue(const std::string& text) {
    std::string path = kInput;
    file::WriteEntry(&path, text);
  }

  std::string Board(const std::string& key) { return data::Query(kBoard, key); }
  std::string StatusRecord(const std::string& key) { return data::Query(kStatus, key); }
  std::vector<std::string> Sent() { return EntryTexts(env.ReadFile(kOutput)); }

  Window window;
};

}  // namespace vek::window
