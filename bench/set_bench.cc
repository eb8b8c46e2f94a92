// Set writing a value of the same length as the stored one (inscribing in place)
// against the physical cost of changing those bytes: open, one positioned write, close.
#include <fcntl.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "data/query.h"
#include "data/set.h"

namespace vek::bench {
namespace {

// 5. Set inscribing a same-length value on the last line of a 10,000-line databank.
// The two values alternate and differ in every byte, so each call writes the whole
// value. The baseline writes the same bytes at the same offset of a twin file (a write
// to the databank itself would look like another process's change to Set).
void BM_SetInscribe(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const char kBank[] = "C:\\board.dbk";
  const char kTwin[] = "C:\\twin.dbk";
  const std::string key = "Notes" + std::to_string(lines);
  const std::string values[2] = {std::string(40, 'A'), std::string(40, 'B')};
  const std::string content = ThreadLines("Notes", lines - 1) + key + "=" + values[0] + "\r\n";
  BenchWorld world;
  world.WriteFile(kBank, content);
  world.WriteFile(kTwin, content);
  const std::string twin = world.Host(kTwin);
  const off_t offset = static_cast<off_t>(content.size() - 2 - values[0].size());
  int turn = 0;
  Rounds rounds;
  for (auto _ : state) {
    const std::string& value = values[++turn % 2];
    const double seconds = rounds.Round(
        1, [&] { data::Set(kBank, key, value); },
        [&] {
          const int fd = ::open(twin.c_str(), O_WRONLY | O_CLOEXEC);
          benchmark::DoNotOptimize(::pwrite(fd, value.data(), value.size(), offset));
          ::close(fd);
        });
    state.SetIterationTime(seconds);
  }
  if (data::Query(kBank, key) != values[turn % 2]) state.SkipWithError("the value was not written");
  rounds.Report(state, 3.0);
}
BENCHMARK(BM_SetInscribe)->Arg(10000)->UseManualTime();

}  // namespace
}  // namespace vek::bench

VEK_BENCHMARK_MAIN()
