// Query against the physical cost of what it must at least do: one stat of the file
// when a cache answers, one read of the file and a memchr walk to the line when no
// cache can.
#include <sys/stat.h>

#include <cstring>

#include "bench/bench_support.h"
#include "data/query.h"

namespace vek::bench {
namespace {

const char kBank[] = "C:\\board.dbk";

// The value of the first line that begins with `key` and "=": lines found with memchr.
std::string_view FindLine(std::string_view content, const std::string& key_equals) {
  const char* at = content.data();
  const char* end = at + content.size();
  while (at < end) {
    const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
    if (line_end == nullptr) line_end = end;
    if (static_cast<size_t>(line_end - at) >= key_equals.size() &&
        std::memcmp(at, key_equals.data(), key_equals.size()) == 0) {
      return std::string_view(at + key_equals.size(), line_end - at - key_equals.size());
    }
    at = line_end + 1;
  }
  return {};
}

// 1. Query answered from the read cache, against one stat of the file.
void BM_QueryCached(benchmark::State& state) {
  BenchWorld world;
  world.WriteFile(kBank, ThreadLines("Notes", 100));
  const std::string host = world.Host(kBank);
  const std::string key = "Notes50";
  if (data::Query(kBank, key).empty()) state.SkipWithError("the key is missing");
  constexpr int kBatch = 200;
  Rounds rounds;
  for (auto _ : state) {
    const double seconds = rounds.Round(
        kBatch,
        [&] {
          for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(data::Query(kBank, key));
        },
        [&] {
          struct stat info;
          for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(::stat(host.c_str(), &info));
            benchmark::ClobberMemory();
          }
        });
    state.SetIterationTime(seconds);
  }
  rounds.Report(state, 1.3);
}
BENCHMARK(BM_QueryCached)->UseManualTime();

// 2. Query that no cache can answer: before every call the file's stamp moves on, as
// when another process has written it, so neither the read and write caches nor the
// parsed copy of the databank match and Query reads and scans the file. The key is on
// the last line. Baseline: one read of the file into memory and a memchr walk to the
// line.
void BM_QueryMiss(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  BenchWorld world;
  world.WriteFile(kBank, ThreadLines("Notes", lines));
  const std::string host = world.Host(kBank);
  const std::string key = "Notes" + std::to_string(lines);
  const std::string key_equals = key + "=";
  Rounds rounds;
  for (auto _ : state) {
    const double seconds = rounds.Round(
        1, [&] { benchmark::DoNotOptimize(data::Query(kBank, key)); },
        [&] {
          const std::string content = ReadWholeFile(host);
          benchmark::DoNotOptimize(FindLine(content, key_equals));
        },
        [&] { world.Touch(kBank); });
    state.SetIterationTime(seconds);
  }
  if (data::Query(kBank, key).empty()) state.SkipWithError("the key is missing");
  rounds.Report(state, 2.0);
}
BENCHMARK(BM_QueryMiss)->Arg(100)->Arg(10000)->Arg(100000)->UseManualTime();

// For comparison, not a target: the file is unchanged and each call asks another key,
// so the read cache misses but the parsed copy of this file version (with its key
// index) answers without reading the file.
void BM_QueryOtherKeyUnchangedFile(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  BenchWorld world;
  world.WriteFile(kBank, ThreadLines("Notes", lines));
  const std::string host = world.Host(kBank);
  int next = 0;
  std::string key;
  std::string key_equals;
  Rounds rounds;
  for (auto _ : state) {
    const double seconds = rounds.Round(
        1, [&] { benchmark::DoNotOptimize(data::Query(kBank, key)); },
        [&] {
          const std::string content = ReadWholeFile(host);
          benchmark::DoNotOptimize(FindLine(content, key_equals));
        },
        [&] {
          next = next % lines + 1;
          key = "Notes" + std::to_string(next);
          key_equals = key + "=";
        });
    state.SetIterationTime(seconds);
  }
  rounds.Report(state, 0.0);
}
BENCHMARK(BM_QueryOtherKeyUnchangedFile)->Arg(100000)->UseManualTime();

}  // namespace
}  // namespace vek::bench

VEK_BENCHMARK_MAIN()
