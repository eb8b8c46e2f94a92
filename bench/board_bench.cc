// The board's start-up as a whole process, from its start to its end right after its
// window was first shown ("brevant --exit-when-shown", offscreen), against a Qt program
// that shows an empty window of the same size the same way. Both programs are built
// beside this one; the board's files live in a temporary drive C:.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "bench/cluster_box.h"

namespace vek::bench {
namespace {

struct Finished {
  double seconds = 0.0;
  long peak_kilobytes = 0;  // the process's peak resident memory
  bool ok = false;         // it ended by itself with status 0
};

// Starts `program` with `variables` added to this process's environment, output
// discarded, and waits for its end.
Finished RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& variables) {
  const SpawnLists lists(program, arguments, variables);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Finished finished;
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, lists.argv(), lists.envp());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return finished;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return finished;
  finished.seconds = Seconds(start, Clock::now());
  finished.peak_kilobytes = usage.ru_maxrss;
  finished.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return finished;
}

// The files of a board whose thread "Notes" (shown at start-up) holds `messages`
// messages, in a drive C: of its own; returns the environment the programs run with.
std::vector<std::string> SetUpBoard(BenchWorld& world, int messages) {
  for (const char* folder : {"Nodes", "Cluster", "Brevant", "runtime"}) {
    std::filesystem::create_directories(world.Host("C:\\") + "/" + folder);
  }
  std::filesystem::permissions(world.Host("C:\\runtime"), std::filesystem::perms::owner_all);
  for (const char* node : {"NODE2", "NODE7", "NODE9"}) world.WriteFile(std::string("C:\\Nodes\\") + node, "");
  world.WriteFile("C:\\FileLoc",
                  "VEKC Cluster Nodes=C:\\Nodes\r\nVEKC PO Input=C:\\Cluster\\PO.Pof\r\n"
                  "STATUS=C:\\Cluster\\STATUS\r\nBrevant interface=C:\\Brevant\\Input.Pof\r\n"
                  "Brevant data=C:\\Brevant\\BrvData\r\n");
  world.WriteFile("C:\\Cluster\\STATUS", "Local ID=NODE1\r\n");
  world.WriteFile("C:\\Brevant\\Input.Pof", "");
  world.WriteFile("C:\\Brevant\\BrvData", ThreadLines("Notes", messages) + ThreadLines("Important", 20));
  return {"VEK_DRIVE_C=" + world.Host("C:\\"), "VEK=C:\\TEMP", "QT_QPA_PLATFORM=offscreen",
          "XDG_RUNTIME_DIR=" + world.Host("C:\\runtime")};
}

// 7. Board start-up to its shown window against an empty Qt window's, on a board
// whose thread "Notes" holds `messages` messages (the thread shown at start-up): at most
// 1.5x up to 10,000 messages, 2.5x with 100,000 (reading and passing over a 7 MB board).
// From 100,000 messages on, the peak memory is also held against the empty board's, run
// untimed in the same rounds.
void BM_BoardStartUp(benchmark::State& state) {
  const int messages = static_cast<int>(state.range(0));
  const std::string board = ProgramFolder() + "/../window/brevant";
  const std::string empty_window = ProgramFolder() + "/bench_empty_window";
  if (::access(board.c_str(), X_OK) != 0 || ::access(empty_window.c_str(), X_OK) != 0) {
    state.SkipWithError("brevant or bench_empty_window is not built (Qt 6 Widgets missing?)");
    return;
  }
  const bool large = messages >= 100000;
  BenchWorld world;
  const std::vector<std::string> variables = SetUpBoard(world, messages);
  BenchWorld empty_world;
  const std::vector<std::string> empty_variables = SetUpBoard(empty_world, 0);

  Rounds rounds;
  long board_peak = 0;
  long empty_peak = 0;
  long empty_board_peak = 0;
  bool ok = true;
  for (auto _ : state) {
    Finished ours;
    Finished baseline;
    const double seconds = rounds.Round(
        1, [&] { ours = RunToEnd(board, {"--exit-when-shown"}, variables); },
        [&] { baseline = RunToEnd(empty_window, {}, variables); });
    ok = ok && ours.ok && baseline.ok;
    board_peak = std::max(board_peak, ours.peak_kilobytes);
    empty_peak = std::max(empty_peak, baseline.peak_kilobytes);
    if (large) {
      const Finished empty_board = RunToEnd(board, {"--exit-when-shown"}, empty_variables);
      ok = ok && empty_board.ok;
      empty_board_peak = std::max(empty_board_peak, empty_board.peak_kilobytes);
    }
    state.SetIterationTime(seconds);
  }
  if (!ok) state.SkipWithError("a program failed to start or did not end by itself");
  rounds.Report(state, large ? 2.5 : 1.5);
  state.counters["peak_rss_kb"] = static_cast<double>(board_peak);
  state.counters["baseline_peak_rss_kb"] = static_cast<double>(large ? empty_board_peak : empty_peak);
  if (large) state.counters["peak_rss_target"] = 2.0;
}
BENCHMARK(BM_BoardStartUp)->Arg(0)->Arg(10000)->Arg(100000)->MinTime(2.0)->UseManualTime();

}  // namespace
}  // namespace vek::bench

VEK_BENCHMARK_MAIN()
