// Consuming an interface file: ReadTopEntry plus DeleteTopEntry per entry, on a short
// queue and on a long one. Removing the top entry rewrites the rest of the file, so
// the cost per entry grows with the queue; this reports by how much.
#include "bench/bench_support.h"
#include "file/entry_queue.h"
#include "file/module_state.h"

namespace vek::bench {
namespace {

// `count` entries as the cluster's writers leave them.
std::string QueueOf(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    text += "--- Entry by QFT Default on 07-05-2003 14:23:45.5\r\nSET SOURCE = NODE7\r\nNotes,message " +
            std::to_string(n) + " of the benchmark queue\r\n";
  }
  return text;
}

// Reads and removes the top entry; the time it took.
double ConsumeOne(const std::string& name) {
  std::string path = name;
  const Clock::time_point start = Clock::now();
  benchmark::DoNotOptimize(file::ReadTopEntry(&path));
  file::DeleteTopEntry(&path);
  return Seconds(start, Clock::now());
}

// 6. "ours" is the median cost per entry on a queue of about 10,000 entries (the first
// 100 of 10,000 consumed), "baseline" the same on a queue of 10 or fewer: the ratio is
// the growth. No target: the rewrite makes the cost linear in the queue's length.
void BM_ConsumeQueueGrowth(benchmark::State& state) {
  constexpr int kLong = 10000;
  constexpr int kShort = 10;
  constexpr int kConsumed = 100;
  const std::string long_queue = "C:\\long.pof";
  const std::string short_queue = "C:\\short.pof";
  Rounds rounds;
  for (auto _ : state) {
    BenchWorld world;
    file::ResetFileModule();
    file::FileModule().InterfaceTempDir = "C:\\TEMP";
    world.WriteFile(long_queue, QueueOf(kLong));
    std::vector<double> at_long;
    std::vector<double> at_short;
    double total = 0.0;
    for (int i = 0; i < kConsumed; ++i) {
      if (i % kShort == 0) world.WriteFile(short_queue, QueueOf(kShort));
      at_short.push_back(ConsumeOne(short_queue));
      at_long.push_back(ConsumeOne(long_queue));
      total += at_short.back() + at_long.back();
    }
    std::string path = long_queue;
    if (file::ReadTopEntry(&path).find("message " + std::to_string(kConsumed + 1) + " ") == std::string::npos) {
      state.SkipWithError("the queue lost its order");
    }
    rounds.Add(Median(at_long), Median(at_short));
    state.SetIterationTime(total);
    file::ResetFileModule();
  }
  rounds.Report(state, 0.0);
}
BENCHMARK(BM_ConsumeQueueGrowth)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace vek::bench

VEK_BENCHMARK_MAIN()
