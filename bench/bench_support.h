#pragma once

// Shared set-up of the benchmark programs: a databank world of real files in a fresh
// temporary folder, paired timing of our operation against its physical baseline, and
// a main() that prints each ratio against its target after the run.
//
// Each benchmark iteration is one round: a batch of our operation and a batch of the
// baseline, timed separately with the order alternating between rounds. The figure
// printed is the median over rounds of (our time / baseline time), so a burst of load
// from other programs on the machine hits both sides of a round alike and moves the
// median little.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/module_state.h"
#include "platform/env.h"
#include "platform/error.h"

namespace vek::bench {

// Drive C: maps to a fresh temporary folder; the data module starts afresh with
// C:\TEMP as its temporary folder and every cache on.
class BenchWorld {
 public:
  BenchWorld() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vek-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw VekError(ErrorKind::kPathNotFound, pattern, "mkdtemp");
    root_ = pattern;
    ::setenv("VEK_DRIVE_C", root_.c_str(), 1);
    std::filesystem::create_directories(root_ + "/TEMP");
    data::ResetDataModule();
    data::DataModule().DatabankTempDir = "C:\\TEMP";
  }
  ~BenchWorld() {
    data::ResetDataModule();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;

  // The host path of a system path (C:\name).
  std::string Host(const std::string& system_path) { return HostEnv().HostPath(system_path); }

  void WriteFile(const std::string& system_path, const std::string& bytes) {
    std::ofstream out(Host(system_path), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // Another process appending to the file.
  void Append(const std::string& system_path, const std::string& bytes) {
    std::ofstream out(Host(system_path), std::ios::binary | std::ios::app);
    out << bytes;
  }

  // Another process rewriting the file: new content written beside it and renamed
  // over it.
  void Replace(const std::string& system_path, const std::string& bytes) {
    const std::string host = Host(system_path);
    {
      std::ofstream out(host + ".new", std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    std::filesystem::rename(host + ".new", host);
  }

  // What another process's write looks like to this one: the file's modification time
  // moves on (to a new nanosecond each call), so every stamp taken before is stale.
  void Touch(const std::string& system_path) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[1] = times[0];
    times[1].tv_nsec = static_cast<long>(++touches_ % 1000000000);
    if (::utimensat(AT_FDCWD, Host(system_path).c_str(), times, 0) != 0) {
      throw VekError(ErrorKind::kPathNotFound, system_path, "utimensat");
    }
  }

 private:
  std::string root_;
  int64_t touches_ = 0;
};

// Databank text of `count` message lines "<base><n>=[NODE7] message <n> ...", CR LF.
inline std::string ThreadLines(const std::string& base, int count) {
  std::string text;
  text.reserve(static_cast<size_t>(count) * 64);
  for (int n = 1; n <= count; ++n) {
    text += base + std::to_string(n) + "=[NODE7] message " + std::to_string(n) +
            " of the benchmark thread, some words\r\n";
  }
  return text;
}

// Reads the whole file into a fresh buffer, as a one-off reader must ("" for a file that
// cannot be opened: the latency benchmark reads files that other programs replace).
inline std::string ReadWholeFile(const std::string& host) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0) return "";
  if (::fstat(fd, &info) != 0) info.st_size = 0;
  std::string content(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t got = ::read(fd, &content[done], content.size() - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  content.resize(done);
  return content;
}

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(middle), values.end());
  return values[middle];
}

// Collects the rounds of one benchmark and reports them as counters: "ours" and
// "baseline" (median per-operation time in ns), "ratio" (median of the rounds' ratios)
// and "target" (when there is one).
class Rounds {
 public:
  // Times `ours` and `baseline`, each doing `batch` operations, in alternating order.
  // `prepare` runs untimed first, so both sides meet the files in the same state.
  template <typename Ours, typename Baseline, typename Prepare>
  double Round(int batch, Ours&& ours, Baseline&& baseline, Prepare&& prepare) {
    double ours_time = 0.0;
    double baseline_time = 0.0;
    prepare();
    auto time_ours = [&] {
      const Clock::time_point start = Clock::now();
      ours();
      ours_time = Seconds(start, Clock::now());
    };
    auto time_baseline = [&] {
      const Clock::time_point start = Clock::now();
      baseline();
      baseline_time = Seconds(start, Clock::now());
    };
    if (rounds_++ % 2 == 0) {
      time_ours();
      time_baseline();
    } else {
      time_baseline();
      time_ours();
    }
    Add(ours_time / batch, baseline_time / batch);
    return ours_time + baseline_time;
  }

  template <typename Ours, typename Baseline>
  double Round(int batch, Ours&& ours, Baseline&& baseline) {
    return Round(batch, ours, baseline, [] {});
  }

  // Records one pair of per-operation times measured by other means.
  void Add(double ours, double baseline) {
    ours_.push_back(ours);
    baseline_.push_back(baseline);
    ratios_.push_back(baseline > 0 ? ours / baseline : 0.0);
  }

  void Report(benchmark::State& state, double target) const {
    state.counters["ours_ns"] = Median(ours_) * 1e9;
    state.counters["baseline_ns"] = Median(baseline_) * 1e9;
    state.counters["ratio"] = Median(ratios_);
    if (target > 0) state.counters["target"] = target;
  }
  // Reports the medians as extra counters, their names ending in `suffix`, beside a
  // figure that Report gives (the same comparison at another size).
  void ReportAs(benchmark::State& state, const std::string& suffix) const {
    state.counters["ours" + suffix + "_ns"] = Median(ours_) * 1e9;
    state.counters["baseline" + suffix + "_ns"] = Median(baseline_) * 1e9;
    state.counters["ratio" + suffix] = Median(ratios_);
  }

 private:
  int64_t rounds_ = 0;
  std::vector<double> ours_;
  std::vector<double> baseline_;
  std::vector<double> ratios_;
};

// Prints the console output and, after the run, one summary line per benchmark that
// reported a ratio, with its verdict against the target.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const auto ratio = run.counters.find("ratio");
      if (ratio == run.counters.end()) continue;
      Summary summary;
      summary.ours = run.counters.at("ours_ns").value;
      summary.baseline = run.counters.at("baseline_ns").value;
      summary.ratio = ratio->second.value;
      const auto target = run.counters.find("target");
      summary.target = target == run.counters.end() ? 0.0 : target->second.value;
      const auto limit = run.counters.find("limit_ns");
      summary.limit = limit == run.counters.end() ? 0.0 : limit->second.value;
      const auto peak = run.counters.find("peak_rss_kb");
      const auto baseline_peak = run.counters.find("baseline_peak_rss_kb");
      if (peak != run.counters.end() && baseline_peak != run.counters.end()) {
        summary.peak_kilobytes = peak->second.value;
        summary.baseline_peak_kilobytes = baseline_peak->second.value;
      }
      const auto memory_target = run.counters.find("peak_rss_target");
      if (memory_target != run.counters.end()) summary.memory_target = memory_target->second.value;
      const auto wakeups = run.counters.find("wakeups_per_s");
      if (wakeups != run.counters.end()) {
        summary.wakeups = wakeups->second.value;
        summary.baseline_wakeups = run.counters.at("baseline_wakeups_per_s").value;
        summary.wakeups_limit = run.counters.at("wakeups_limit").value;
      }
      summaries_.emplace_back(run.benchmark_name(), summary);
    }
  }

  // Prints the summary; the result is the number of missed targets.
  int PrintSummary() const {
    int missed = 0;
    std::printf("\n%-58s %12s %12s %8s %9s\n", "benchmark", "ours", "baseline", "ratio", "target");
    for (const auto& [name, s] : summaries_) {
      char target[32] = "-";
      const char* verdict = "";
      if (s.target > 0) {
        std::snprintf(target, sizeof target, "<=%.2f", s.target);
        verdict = s.ratio <= s.target ? "met" : "MISSED";
        if (s.ratio > s.target) ++missed;
      } else if (s.limit > 0) {
        std::snprintf(target, sizeof target, "<=%s", Duration(s.limit).c_str());
        verdict = s.ours <= s.limit ? "met" : "MISSED";
        if (s.ours > s.limit) ++missed;
      }
      std::printf("%-58s %12s %12s %7.2fx %9s %s\n", name.c_str(), Duration(s.ours).c_str(),
                  Duration(s.baseline).c_str(), s.ratio, target, verdict);
      if (s.peak_kilobytes > 0) {
        const double memory_ratio = s.peak_kilobytes / s.baseline_peak_kilobytes;
        char memory_target[32] = "-";
        const char* memory_verdict = "";
        if (s.memory_target > 0) {
          std::snprintf(memory_target, sizeof memory_target, "<=%.2f", s.memory_target);
          memory_verdict = memory_ratio <= s.memory_target ? "met" : "MISSED";
          if (memory_ratio > s.memory_target) ++missed;
        }
        std::printf("%-58s %9.1f MB %9.1f MB %7.2fx %8s %s\n", "  peak resident memory", s.peak_kilobytes / 1024,
                    s.baseline_peak_kilobytes / 1024, memory_ratio, memory_target, memory_verdict);
      }
      if (s.wakeups_limit > 0) {
        const bool met = s.wakeups <= s.wakeups_limit;
        if (!met) ++missed;
        std::printf("%-58s %10.2f/s %10.2f/s %7.2fx %7.2f/s %s\n", "  wake-ups", s.wakeups, s.baseline_wakeups,
                    s.baseline_wakeups > 0 ? s.wakeups / s.baseline_wakeups : 0.0, s.wakeups_limit,
                    met ? "met" : "MISSED");
      }
    }
    return missed;
  }

 private:
  struct Summary {
    // A target is a ratio to the baseline; a limit (a time ours must not exceed) serves
    // where the baseline is only for comparison.
    double ours = 0, baseline = 0, ratio = 0, target = 0, limit = 0;
    double peak_kilobytes = 0, baseline_peak_kilobytes = 0, memory_target = 0;
    double wakeups = 0, baseline_wakeups = 0, wakeups_limit = 0;  // per second, with a limit
  };

  static std::string Duration(double ns) {
    char text[32];
    if (ns >= 1e6) {
      std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    } else if (ns >= 1e3) {
      std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
    } else {
      std::snprintf(text, sizeof text, "%.0f ns", ns);
    }
    return text;
  }

  std::vector<std::pair<std::string, Summary>> summaries_;
};

// main() of every benchmark program: exit status 0 when every target was met, 1 when
// one was missed.
inline int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.PrintSummary() == 0 ? 0 : 1;
}

}  // namespace vek::bench

#define VEK_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return vek::bench::RunBenchmarks(argc, argv); }
