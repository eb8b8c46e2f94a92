// Kemptor: repairs this node's STATUS databank when the size guard starts it.
// "Kemptor --install" records it in the STATUS databank so that the guard can start it.
#include <iostream>
#include <string>

#include "file/activity_log.h"
#include "platform/error.h"
#include "tools/kemptor.h"
#include "tools/program_setup.h"

namespace {

constexpr char kLog[] = "Kemptor.log";

// The log is a record for the operator; failing to write it changes nothing.
void Log(const std::string& text) {
  try {
    vek::file::WriteLog(kLog, text);
  } catch (const vek::VekError& error) {
    std::cerr << "Kemptor: cannot log: " << error.what() << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vek;
  const std::string option = argc > 1 ? argv[1] : "";
  if (argc > 2 || (!option.empty() && option != "--install")) {
    std::cerr << "usage: Kemptor [--install]\n"
                 "  without an option: shrink this node's STATUS databank\n"
                 "  --install: record Kemptor in the STATUS databank for the size guard\n";
    return 2;
  }
  cluster::SetTemporaryFolders();
  try {
    if (option == "--install") {
      cluster::InstallKemptor();
      std::cout << "Kemptor installed\n";
      return 0;
    }
    const std::string description = cluster::DescribeRepair(cluster::RepairStatus());
    Log(description);
    std::cout << description << "\n";
  } catch (const VekError& error) {
    Log(std::string("Repair failed: ") + error.what());
    std::cerr << "Kemptor: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
