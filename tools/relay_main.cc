// vek-relay: carries the entries of this node's outgoing interface file to the incoming
// interface files of the applications they are addressed to. Runs until it is asked to
// stop (interrupt or termination request).
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "file/interface_path.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/host_system.h"
#include "platform/lock_wait.h"
#include "platform/stop_request.h"
#include "tools/program_setup.h"
#include "tools/relay.h"
#include "version.h"

namespace {

constexpr int64_t kRelayLockWaitMilliseconds = 1000;

constexpr bool kOnWindows = vek::kHostSystem == vek::HostSystem::kWindows;

int Usage(std::ostream& out, int status) {
  out << "usage: vek-relay [--interval MILLISECONDS] [--log NAME|FOLDER] [--stderr]\n"
         "                 [--once] [--poll-only]\n"
         "  --interval  longest pause between passes over the outgoing interface file\n"
         "              (default 1000); a change of the file starts a pass at once\n"
         "  --poll-only never wait for change notifications, only poll at the interval\n"
         "              (also when VEK_POLL_ONLY is set to anything but 0)\n"
         "  --log       the relay's log: a file, or a folder to hold Relay.log\n"
      << (kOnWindows ? "              (default Relay.log in the program folder, or %LOCALAPPDATA%\\vek)\n"
                     : "              (default Relay.log in the program folder)\n")
      << "  --stderr    write each log line to standard error too, for a supervisor's\n"
      << (kOnWindows ? "              log (a service wrapper)\n" : "              journal (systemd, a service wrapper)\n")
      << "  --once      deliver what is queued now, print a summary (delivered, set aside,\n"
         "              left for retry) and exit: 1 when an entry was set aside or\n"
         "              delivery failed\n"
         "  --version   print the version\n"
         "  -h, --help  show this help\n"
         "An option's value may follow it or be joined to it: --interval=500.\n"
         "example:\n"
      << (kOnWindows ? "  vek-relay --interval 500 --log C:\\Vek\n" : "  vek-relay --interval 500 --log /var/log/vek --stderr\n");
  return status;
}

// The log named by --log: a folder (an existing one, or a name ending in a separator)
// holds Relay.log.
std::string LogName(const std::string& value) {
  const char last = value.back();
  if (last == '\\' || last == '/' || vek::CurrentEnv().Stat(vek::file::InProgramFolder(value)).folder) {
    return value + (last == '\\' || last == '/' ? "" : "\\") + "Relay.log";
  }
  return value;
}

// What the command line asks for.
struct RelayOptions {
  int interval = 1000;
  bool once = false;
  std::string log_name;
  bool to_stderr = false;
};

// Takes the value of --interval or --log; the exit status for a value that is refused.
std::optional<int> TakeValue(const std::string& option, const std::string& value, RelayOptions& options) {
  if (option == "--log") {
    if (value.empty()) {
      std::cerr << "vek-relay: --log needs a value\n";
      return Usage(std::cerr, 2);
    }
    options.log_name = LogName(value);
    return std::nullopt;
  }
  char* end = nullptr;
  const long parsed = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || parsed < 1 || parsed > 3600000) {
    std::cerr << "vek-relay: the interval must be 1 to 3600000 milliseconds\n";
    return 2;
  }
  options.interval = static_cast<int>(parsed);
  return std::nullopt;
}

// Reads the command line into `options`; the exit status where the program ends here
// (help, the version, or a command line it refuses).
std::optional<int> ReadOptions(int argc, char** argv, RelayOptions& options) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return Usage(std::cout, 0);
  }
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--version") {
      if (argc > 2) {
        std::cerr << "vek-relay: --version stands alone\n";
        return 2;
      }
      std::cout << "vek-relay " << vek::kVersionMajor << "." << vek::kVersionMinor << "." << vek::kVersionRevision
                << "\n";
      return 0;
    }
    if (option == "--once" || option == "--stderr") {
      (option == "--once" ? options.once : options.to_stderr) = true;
      continue;
    }
    if (option == "--poll-only") {
      vek::SetPollOnly(true);
      continue;
    }
    std::string value;
    bool joined = false;
    const size_t equals = option.find('=');
    if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.erase(equals);
      joined = true;
    }
    if (option != "--interval" && option != "--log") {
      std::cerr << "vek-relay: " << (option.rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ")
                << argv[i] << "\n";
      return Usage(std::cerr, 2);
    }
    if (!joined) {
      if (i + 1 >= argc) {
        std::cerr << "vek-relay: " << option << " needs a value\n";
        return Usage(std::cerr, 2);
      }
      value = argv[++i];
    }
    if (const std::optional<int> refused = TakeValue(option, value, options)) return refused;
  }
  return std::nullopt;
}

// The relay's settings with the command line's log choices; null when they cannot be read
// (reported).
std::optional<vek::cluster::RelaySettings> ReadSettings(const RelayOptions& options) {
  vek::cluster::RelaySettings settings;
  try {
    settings = vek::cluster::ReadRelaySettings();
  } catch (const vek::VekError& error) {
    std::cerr << "vek-relay: " << error.what() << "\n";
    return std::nullopt;
  }
  if (!options.log_name.empty()) settings.log_name = options.log_name;
  settings.log_to_stderr = options.to_stderr;
  return settings;
}

int RunRelay(const RelayOptions& options) {
  using namespace vek;
  InstallStopRequestHandlers();
  // A file that another process keeps locked holds up one pass for at most this long;
  // its entries wait for a later pass while the other nodes are served.
  const ScopedLockWait bounded_waits(kRelayLockWaitMilliseconds);
  cluster::SetTemporaryFolders();
  const std::optional<cluster::RelaySettings> settings = ReadSettings(options);
  if (!settings) return 1;
  cluster::Relay relay(*settings);
  try {
    relay.Claim();
  } catch (const VekError& error) {
    std::cerr << "vek-relay: " << error.what() << "\n";
    return 1;
  }
  relay.Log("Relay started on [" + settings->outgoing_file + "], nodes in [" + settings->nodes_folder + "]");

  const auto keep_going = [] { return !StopRequested(); };
  const auto report = [](const std::string& failure) { std::cerr << "vek-relay: " << failure << "\n"; };
  if (options.once) {
    const bool passed = relay.Pass(keep_going, report, false);
    const bool set_aside = relay.set_aside() > 0;
    const std::string summary = relay.Summary();
    relay.Log("Done: " + summary);
    std::cout << "vek-relay: " << summary << "\n";
    return passed && !set_aside ? 0 : 1;
  }
  // Woken by every change of the outgoing file; the interval paces the passes where no
  // change can be told (a network folder, or polling asked for).
  const std::unique_ptr<FileWatch> watch = CurrentEnv().WatchFile(file::ResolveInterfacePath(settings->outgoing_file));
  relay.Serve(*watch, options.interval, keep_going, report);
  relay.Log("Relay stopped");
  return 0;
}

int RelayMain(int argc, char** argv) {
  RelayOptions options;
  if (const std::optional<int> status = ReadOptions(argc, argv, options)) return *status;
  return RunRelay(options);
}

}  // namespace

// Any failure that escapes is reported the one way every program reports it.
int main(int argc, char** argv) {
  return vek::FinishStandardOutput("vek-relay", vek::RunMain("vek-relay", [&] { return RelayMain(argc, argv); }));
}
