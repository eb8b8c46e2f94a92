// vek-relay: carries the entries of this node's outgoing interface file to the incoming
// interface files of the applications they are addressed to. Runs until it is asked to
// stop (interrupt or termination request).
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "file/interface_path.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/lock_wait.h"
#include "platform/stop_request.h"
#include "tools/program_setup.h"
#include "tools/relay.h"
#include "version.h"

namespace {

constexpr int64_t kRelayLockWaitMilliseconds = 1000;

int Usage(std::ostream& out, int status) {
  out << "usage: vek-relay [--interval MILLISECONDS] [--log NAME] [--once] [--poll-only]\n"
         "  --interval  longest pause between passes over the outgoing interface file (default\n"
         "              1000); a change of the file starts a pass at once\n"
         "  --poll-only never wait for change notifications, only poll at the interval (also\n"
         "              when VEK_POLL_ONLY is set to anything but 0)\n"
         "  --log       the relay's log (default Relay.log in the program folder)\n"
         "  --once      deliver what is queued now, print a summary (delivered, set aside,\n"
         "              left for retry) and exit: 1 when an entry was set aside or delivery failed\n"
         "  --version   print the version\n"
         "  -h, --help  show this help\n";
  return status;
}

}  // namespace

namespace {

int RelayMain(int argc, char** argv) {
  using namespace vek;
  int interval = 1000;
  bool once = false;
  std::string log_name;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") return Usage(std::cout, 0);
    if (option == "--version") {
      std::cout << "vek-relay " << kVersionMajor << "." << kVersionMinor << "." << kVersionRevision << "\n";
      return 0;
    }
    if (option == "--once") {
      once = true;
      continue;
    }
    if (option == "--poll-only") {
      SetPollOnly(true);
      continue;
    }
    if (option != "--interval" && option != "--log") {
      std::cerr << "vek-relay: unknown option " << option << "\n";
      return Usage(std::cerr, 2);
    }
    if (i + 1 >= argc) {
      std::cerr << "vek-relay: " << option << " needs a value\n";
      return Usage(std::cerr, 2);
    }
    const std::string value = argv[++i];
    if (option == "--log") {
      log_name = value;
      continue;
    }
    char* end = nullptr;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || parsed < 1 || parsed > 3600000) {
      std::cerr << "vek-relay: the interval must be 1 to 3600000 milliseconds\n";
      return 2;
    }
    interval = static_cast<int>(parsed);
  }

  InstallStopRequestHandlers();
  // A file that another process keeps locked holds up one pass for at most this long;
  // its entries wait for a later pass while the other nodes are served.
  const ScopedLockWait bounded_waits(kRelayLockWaitMilliseconds);
  cluster::SetTemporaryFolders();
  cluster::RelaySettings settings;
  try {
    settings = cluster::ReadRelaySettings();
  } catch (const VekError& error) {
    std::cerr << "vek-relay: " << error.what() << "\n";
    return 1;
  }
  if (!log_name.empty()) settings.log_name = log_name;
  cluster::Relay relay(settings);
  try {
    relay.Claim();
  } catch (const VekError& error) {
    std::cerr << "vek-relay: " << error.what() << "\n";
    return 1;
  }
  relay.Log("Relay started on [" + settings.outgoing_file + "], nodes in [" + settings.nodes_folder +
            "]");

  const auto keep_going = [] { return !StopRequested(); };
  const auto report = [](const std::string& failure) { std::cerr << "vek-relay: " << failure << "\n"; };
  if (once) {
    const bool passed = relay.Pass(keep_going, report, false);
    const bool set_aside = relay.set_aside() > 0;
    const std::string summary = relay.Summary();
    relay.Log("Done: " + summary);
    std::cout << "vek-relay: " << summary << "\n";
    return passed && !set_aside ? 0 : 1;
  }
  // Woken by every change of the outgoing file; the interval paces the passes where no
  // change can be told (a network folder, or polling asked for).
  const std::unique_ptr<FileWatch> watch = CurrentEnv().WatchFile(file::ResolveInterfacePath(settings.outgoing_file));
  relay.Serve(*watch, interval, keep_going, report);
  relay.Log("Relay stopped");
  return 0;
}

}  // namespace

// Any failure that escapes is reported the one way every program reports it.
int main(int argc, char** argv) {
  return vek::RunMain("vek-relay", [&] { return RelayMain(argc, argv); });
}
