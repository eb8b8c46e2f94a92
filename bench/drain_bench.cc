// Draining a backlog: the relay delivering every entry of its outgoing file, and the
// board's intake storing every entry of its incoming file, on a queue of 10,000 entries
// against a queue of 100. Both take their queue in batches, so the cost per entry should
// not grow with the backlog; and since a batch syncs its receivers once, the syncs that
// make a hand-over survive a power failure should add little to it.
#include <string>

#include "bench/bench_support.h"
#include "bench/board_files.h"
#include "data/query.h"
#include "platform/env.h"
#include "tests/support/sync_skipping_env.h"
#include "tests/tools/tool_modules.h"
#include "tools/relay.h"
#include "window/board_window.h"

namespace vek::bench {
namespace {

constexpr int kLong = 10000;
constexpr int kShort = 100;

// `count` entries as the cluster's writers leave them, each with a body `body(n)`.
template <typename Body>
std::string QueueOf(int count, Body&& body) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    text += "--- Entry by QFT Default on 07-05-2003 14:23:45.5\r\nSET SOURCE = NODE7\r\n" + body(n) + "\r\n";
  }
  return text;
}

// Runs `drain` with every sync skipped.
template <typename Drain>
double WithoutSyncs(Drain&& drain) {
  testing::SyncSkippingEnv host(HostEnv());
  ScopedEnv scoped(host);
  return drain();
}

// The seconds per entry that the relay takes to drain `count` queued entries addressed
// to another node.
double RelayDrain(int count) {
  BenchWorld world;
  tools::ResetToolModules();
  world.WriteFile("C:\\FileLoc",
                  "STATUS=C:\\STATUS\r\nVEKC PO Input=C:\\Outgoing.Pof\r\nVEKC Cluster Nodes=C:\\Nodes\r\n");
  world.WriteFile("C:\\STATUS", "Local ID=NODEA\r\n");
  std::filesystem::create_directories(world.Host("C:\\Nodes"));
  world.WriteFile("C:\\Nodes\\NODEB", "Brevant interface=C:\\Brevant.Pof\r\n");
  world.WriteFile("C:\\Brevant.Pof", "");
  world.WriteFile("C:\\Outgoing.Pof", QueueOf(count, [](int n) {
                    return "SENDTO [NODEB] Brevant:Notes,message " + std::to_string(n) + " of the backlog";
                  }));
  cluster::Relay relay(cluster::ReadRelaySettings());
  const Clock::time_point start = Clock::now();
  const cluster::DrainCount drained = relay.Drain([] { return true; });
  const double seconds = Seconds(start, Clock::now());
  tools::ResetToolModules();
  if (drained.delivered != count) throw VekError(ErrorKind::kIoError, "C:\\Outgoing.Pof", "entries were lost");
  return seconds / count;
}

// The seconds per entry that the board's Parse ticks take to store `count` queued
// messages.
double IntakeDrain(int count) {
  BenchWorld world;
  tools::ResetToolModules();
  WriteBoardFiles(world);
  auto board = std::make_unique<window::Window>();
  board->Load();
  world.WriteFile("C:\\Input.Pof", QueueOf(count, [](int n) {
                    return "Notes,message " + std::to_string(n) + " of the backlog";
                  }));
  const std::string host = world.Host("C:\\Input.Pof");
  const Clock::time_point start = Clock::now();
  while (std::filesystem::file_size(host) > 0) board->ParseTimer();
  const double seconds = Seconds(start, Clock::now());
  const bool whole = data::Query("C:\\BrvData", "Notes" + std::to_string(count)) ==
                     "[NODE7] message " + std::to_string(count) + " of the backlog";
  board.reset();
  tools::ResetToolModules();
  if (!whole) throw VekError(ErrorKind::kIoError, "C:\\BrvData", "messages were lost");
  return seconds / count;
}

// The seconds per entry of one kind of drain of `count` entries.
using Drain = double (*)(int count);

// "ours" is the cost per entry of draining 10,000 entries, "baseline" the cost per entry
// of draining 100: the ratio is the growth.
void DrainGrowth(benchmark::State& state, Drain drain) {
  Rounds rounds;
  for (auto _ : state) {
    const double at_short = drain(kShort);
    const double at_long = drain(kLong);
    rounds.Add(at_long, at_short);
    state.SetIterationTime(at_short * kShort + at_long * kLong);
  }
  rounds.Report(state, 2.0);
}

// The price of the syncs: "ours" is the cost per entry of draining 10,000 entries,
// "baseline" the same drain with every sync skipped. The figures at 100 entries are
// reported beside it (ours_100_ns, baseline_100_ns, ratio_100).
void DrainSyncCost(benchmark::State& state, Drain drain) {
  Rounds rounds;
  Rounds short_rounds;
  for (auto _ : state) {
    const double synced = drain(kLong);
    const double unsynced = WithoutSyncs([drain] { return drain(kLong); });
    rounds.Add(synced, unsynced);
    const double synced_short = drain(kShort);
    const double unsynced_short = WithoutSyncs([drain] { return drain(kShort); });
    short_rounds.Add(synced_short, unsynced_short);
    state.SetIterationTime((synced + unsynced) * kLong + (synced_short + unsynced_short) * kShort);
  }
  rounds.Report(state, 1.25);
  short_rounds.ReportAs(state, "_100");
}

// 8. The growth of the relay's drain.
void BM_RelayDrainGrowth(benchmark::State& state) { DrainGrowth(state, RelayDrain); }
BENCHMARK(BM_RelayDrainGrowth)->Iterations(3)->UseManualTime();

// 9. The same for the board's intake, one Parse tick after another.
void BM_IntakeDrainGrowth(benchmark::State& state) { DrainGrowth(state, IntakeDrain); }
BENCHMARK(BM_IntakeDrainGrowth)->Iterations(3)->UseManualTime();

// 12. The price of the relay's syncs.
void BM_RelayDrainSyncCost(benchmark::State& state) { DrainSyncCost(state, RelayDrain); }
BENCHMARK(BM_RelayDrainSyncCost)->Iterations(3)->UseManualTime();

// 13. The same for the board's intake.
void BM_IntakeDrainSyncCost(benchmark::State& state) { DrainSyncCost(state, IntakeDrain); }
BENCHMARK(BM_IntakeDrainSyncCost)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace vek::bench

VEK_BENCHMARK_MAIN()
