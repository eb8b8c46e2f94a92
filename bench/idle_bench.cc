// What a board (offscreen) and a relay cost while nothing arrives: a node of a cluster in
// a box, its programs left alone for 30 seconds (VEK_IDLE_SECONDS sets another length for
// trials), their CPU time and their wake-ups (context switches, voluntary or not, of all
// their threads) over that time, taken from /proc. Target: at most 2 wake-ups a second
// each. The board's figures before it woke on change are shown beside: 0.05 s of CPU and
// about 10 wake-ups a second (304 in 30 s); the relay has none to compare with.
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "bench/bench_support.h"
#include "bench/cluster_box.h"

namespace vek::bench {
namespace {

constexpr double kWakeupsLimit = 2.0;
constexpr int kSettleSeconds = 3;  // start-up work done before the idle time is counted

int IdleSeconds() {
  const char* asked = std::getenv("VEK_IDLE_SECONDS");
  const int seconds = asked != nullptr ? std::atoi(asked) : 0;
  return seconds > 0 ? seconds : 30;
}

struct Usage {
  double cpu_seconds = 0;  // user and system time of all threads
  int64_t wakeups = 0;     // context switches of all threads
};

Usage UsageOf(pid_t pid) {
  Usage usage;
  const std::string process = "/proc/" + std::to_string(pid);
  std::ifstream stat_file(process + "/stat");
  std::string stat_line;
  std::getline(stat_file, stat_line);
  // Fields after the command (which may hold spaces): state is field 3, utime 14, stime 15.
  std::istringstream fields(stat_line.substr(stat_line.rfind(')') + 2));
  std::string field;
  unsigned long long ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14 || number == 15) ticks += std::stoull(field);
  }
  usage.cpu_seconds = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  DIR* tasks = ::opendir((process + "/task").c_str());
  if (tasks == nullptr) return usage;
  while (const dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream status(process + "/task/" + task->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        usage.wakeups += std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  ::closedir(tasks);
  return usage;
}

// Starts the program with `start`, lets it settle, and counts its usage over the idle
// time; `present_cpu` and `present_wakeups` (per second) are the figures to compare with.
void Idle(benchmark::State& state, const std::function<ChildProcess*(ClusterBox&)>& start, double present_cpu,
          double present_wakeups) {
  ClusterBox box;
  box.SetUpNode("NODEA", "Notes1=[NODEA] the thread the board opens\r\n");
  ChildProcess* program = start(box);
  if (program == nullptr) {
    state.SkipWithError("brevant or vek-relay is not built beside the benchmarks");
    return;
  }
  const int seconds = IdleSeconds();
  Usage before, after;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    before = UsageOf(program->pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    after = UsageOf(program->pid());
    state.SetIterationTime(seconds);
  }
  if (!program->running()) {
    state.SkipWithError("the program ended by itself (see its log)");
    return;
  }
  const double cpu = after.cpu_seconds - before.cpu_seconds;
  // The present figures were taken over 30 s: scaled to this length.
  const double baseline_cpu = present_cpu * seconds / 30.0;
  state.counters["ours_ns"] = cpu * 1e9;
  state.counters["baseline_ns"] = baseline_cpu * 1e9;
  state.counters["ratio"] = baseline_cpu > 0 ? cpu / baseline_cpu : 0.0;
  state.counters["wakeups_per_s"] = static_cast<double>(after.wakeups - before.wakeups) / seconds;
  state.counters["baseline_wakeups_per_s"] = present_wakeups;
  state.counters["wakeups_limit"] = kWakeupsLimit;
}

void BM_IdleBoard(benchmark::State& state) {
  Idle(state, [](ClusterBox& box) { return box.StartBoard("NODEA"); }, 0.05, 304.0 / 30.0);
}
void BM_IdleRelay(benchmark::State& state) {
  Idle(state, [](ClusterBox& box) { return box.StartRelay("NODEA"); }, 0.0, 0.0);
}
BENCHMARK(BM_IdleBoard)->Iterations(1)->UseManualTime();
BENCHMARK(BM_IdleRelay)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace vek::bench

VEK_BENCHMARK_MAIN()
