// The serial lists of the board: counting a thread after another process changed the
// databank, and appending message after message to one thread.
#include "bench/bench_support.h"
#include "data/serial_lists.h"

namespace vek::bench {
namespace {

const char kBank[] = "C:\\board.dbk";

// How another process changed the databank before a NextSerial.
enum class Change {
  kTouched,    // wrote nothing new: only the stamp moved on
  kAppended,   // appended a message to another thread
  kRewritten,  // rewrote the file with its first line changed
};

// 3. NextSerial of a thread of 1,000 or 10,000 messages right after another process
// changed the databank: before every call the stamp moves on, so no cache and no copy
// in memory of the databank matches. Baseline: one read of the file. After a touch or an
// append the pass goes on from the last one (at most 3x); after a rewrite it passes over
// the whole file again (at most 8x): that happens when a message is stored right after
// a clear or a removal.
void BM_NextSerialAfterChange(benchmark::State& state, Change change) {
  const int messages = static_cast<int>(state.range(0));
  BenchWorld world;
  const std::string rest = ThreadLines("Important", 20) + ThreadLines("Notes", messages);
  const std::string original = "Brevant version=1.0\r\n" + rest;
  world.WriteFile(kBank, original);
  const std::string host = world.Host(kBank);
  int changes = 0;
  auto change_file = [&] {
    ++changes;
    switch (change) {
      case Change::kTouched:
        world.Touch(kBank);
        break;
      case Change::kAppended:
        // Start again now and then, so that the file keeps its size.
        if (changes % 1000 == 0) world.Replace(kBank, original);
        world.Append(kBank, "Status" + std::to_string(changes % 1000 + 1) + "=[NODE9] status report\r\n");
        break;
      case Change::kRewritten:
        world.Replace(kBank, "Brevant version=1." + std::to_string(changes % 10) + "\r\n" + rest);
        // Two rewrites of the same length within one tick of the file system's clock
        // would show the same stamp: give each its own modification time.
        world.Touch(kBank);
        break;
    }
    // The first read after a write also records the access time; let neither side pay it.
    benchmark::DoNotOptimize(ReadWholeFile(host));
  };
  Rounds rounds;
  int32_t next = 0;
  for (auto _ : state) {
    const double seconds = rounds.Round(
        1, [&] { next = data::NextSerial(kBank, "Notes"); },
        [&] { benchmark::DoNotOptimize(ReadWholeFile(host)); }, change_file);
    state.SetIterationTime(seconds);
  }
  if (next != messages + 1) state.SkipWithError("wrong next serial");
  rounds.Report(state, change == Change::kRewritten ? 8.0 : 3.0);
}
BENCHMARK_CAPTURE(BM_NextSerialAfterChange, touched, Change::kTouched)->Arg(1000)->Arg(10000)->UseManualTime();
BENCHMARK_CAPTURE(BM_NextSerialAfterChange, appended, Change::kAppended)->Arg(1000)->Arg(10000)->UseManualTime();
BENCHMARK_CAPTURE(BM_NextSerialAfterChange, rewritten, Change::kRewritten)->Arg(1000)->Arg(10000)->UseManualTime();

// 4. AppendSerial of 10,000 messages to one thread of a fresh databank, one process.
// "ours" is the median cost of the 100 appends that end at message 10,000, "baseline"
// the same for the 100 appends that end at message 1,000: the ratio is the growth.
void BM_AppendSerialGrowth(benchmark::State& state) {
  constexpr int kMessages = 10000;
  constexpr int kWindow = 100;
  Rounds rounds;
  for (auto _ : state) {
    BenchWorld world;
    std::vector<double> at1000;
    std::vector<double> at10000;
    double total = 0.0;
    for (int n = 1; n <= kMessages; ++n) {
      const std::string value = "[NODE7] message " + std::to_string(n) + " of the benchmark thread, some words";
      const Clock::time_point start = Clock::now();
      data::AppendSerial(kBank, "Notes", value);
      const double seconds = Seconds(start, Clock::now());
      total += seconds;
      if (n > 1000 - kWindow && n <= 1000) at1000.push_back(seconds);
      if (n > kMessages - kWindow) at10000.push_back(seconds);
    }
    if (data::NextSerial(kBank, "Notes") != kMessages + 1) state.SkipWithError("messages were lost");
    rounds.Add(Median(at10000), Median(at1000));
    state.SetIterationTime(total);
  }
  rounds.Report(state, 1.5);
}
BENCHMARK(BM_AppendSerialGrowth)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace vek::bench

VEK_BENCHMARK_MAIN()
