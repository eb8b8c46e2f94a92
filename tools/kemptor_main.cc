// Kemptor: repairs this node's STATUS databank when the size guard starts it.
// "Kemptor --install" records it in the STATUS databank so that the guard can start it.
#include <iostream>
#include <string>

#include "file/activity_log.h"
#include "platform/error.h"
#include "tools/kemptor.h"
#include "tools/program_setup.h"
#include "version.h"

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

void Usage(std::ostream& out) {
  out << "usage: Kemptor [--install | --version | --help]\n"
         "  without an option: shrink this node's STATUS databank\n"
         "  --install: record Kemptor in the STATUS databank for the size guard\n";
}

}  // namespace

namespace {

int KemptorMain(int argc, char** argv) {
  using namespace vek;
  const std::string option = argc > 1 ? argv[1] : "";
  const bool help = option == "--help" || option == "-h";
  if (argc == 2 && option == "--version") {
    std::cout << "Kemptor " << kVersionMajor << "." << kVersionMinor << "." << kVersionRevision << "\n";
    return 0;
  }
  if (argc > 2 || (!option.empty() && option != "--install" && !help)) {
    if (argc == 2) std::cerr << "Kemptor: unknown option " << option << "\n";
    if (argc > 2) std::cerr << "Kemptor: unexpected operand " << argv[2] << "\n";
    Usage(std::cerr);
    return 2;
  }
  if (help) {
    Usage(std::cout);
    return 0;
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

}  // namespace

// Any failure that escapes is reported the one way every program reports it.
int main(int argc, char** argv) {
  return vek::RunMain("Kemptor", [&] { return KemptorMain(argc, argv); });
}
