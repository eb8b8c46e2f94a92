// How soon a post reaches the other node: a cluster in a box of two nodes, each running
// its board (offscreen) and its relay as processes on real files. Posts are appended to
// node A's outgoing file at random intervals; for each, the time until node B's board
// databank holds it (stored) and until B's window shows it (the board's widget probe, a
// description of its window written after every tick). Beside it, in the same run, the
// physical chain the delivery rests on: two appends, each woken by a file watch and read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>

#include "bench/bench_support.h"
#include "bench/cluster_box.h"
#include "file/entry_queue.h"
#include "status/entry_source.h"

namespace vek::bench {
namespace {

constexpr int kPosts = 200;
constexpr int kShortestGapMs = 5;
constexpr int kLongestGapMs = 50;
constexpr int64_t kGiveUpNs = 10'000'000'000;  // a post not seen 10 s after the last counts as this late

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::string Marker(int post) {
  char text[16];
  std::snprintf(text, sizeof text, "lat%04d", post);
  return text;
}

void AppendTo(const std::string& host, const std::string& bytes) {
  const int fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw VekError(ErrorKind::kPathNotFound, host, "append");
  }
  ::close(fd);
}

// Watches one file and notes when each marker first appears in it. Markers are looked
// for only from the first one not yet seen, so a pass reads the file once and searches
// for the few posts still on their way.
class ArrivalWatch {
 public:
  explicit ArrivalWatch(const std::string& host) : host_(host), seen_(kPosts, -1) {
    watch_ = HostEnv().WatchFile(host_);
    thread_ = std::thread([this] { Run(); });
  }
  ~ArrivalWatch() {
    stop_ = true;
    thread_.join();
  }

  // Markers 0 .. posts-1 are now worth looking for.
  void Posted(int posts) { posted_ = posts; }
  bool AllSeen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_unseen_ >= kPosts;
  }
  std::vector<int64_t> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void Run() {
    while (!stop_) {
      watch_->Wait(50);
      const int64_t now = NowNs();
      const std::string content = ReadWholeFile(host_);
      std::lock_guard<std::mutex> lock(mutex_);
      for (int post = first_unseen_; post < posted_; ++post) {
        if (seen_[post] < 0 && content.find(Marker(post)) != std::string::npos) seen_[post] = now;
      }
      while (first_unseen_ < kPosts && seen_[first_unseen_] >= 0) ++first_unseen_;
    }
  }

  std::string host_;
  std::unique_ptr<FileWatch> watch_;
  std::mutex mutex_;
  std::vector<int64_t> seen_;
  int first_unseen_ = 0;
  std::atomic<int> posted_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::vector<double> Latencies(const std::vector<int64_t>& appended, const std::vector<int64_t>& seen) {
  std::vector<double> latencies;
  for (size_t post = 0; post < appended.size(); ++post) {
    latencies.push_back(static_cast<double>(seen[post] < 0 ? kGiveUpNs : seen[post] - appended[post]) / 1e9);
  }
  return latencies;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
  return values[at];
}

// The physical chain: an append to the first file wakes a thread through its watch,
// which reads the new bytes and appends to the second file, whose watch wakes another
// thread that reads them: the time from the first append to that read.
std::vector<double> PhysicalChain(const std::string& folder, int rounds) {
  const std::string first = folder + "/first";
  const std::string second = folder + "/second";
  AppendTo(first, "");
  AppendTo(second, "");
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable arrived;
  int64_t arrival = -1;
  std::thread relay([&] {
    const auto watch = HostEnv().WatchFile(first);
    size_t length = 0;
    while (!stop) {
      watch->Wait(50);
      const std::string content = ReadWholeFile(first);
      if (content.size() > length) {
        AppendTo(second, content.substr(length));
        length = content.size();
      }
    }
  });
  std::thread reader([&] {
    const auto watch = HostEnv().WatchFile(second);
    size_t length = 0;
    while (!stop) {
      watch->Wait(50);
      const std::string content = ReadWholeFile(second);
      if (content.size() > length) {
        length = content.size();
        std::lock_guard<std::mutex> lock(mutex);
        arrival = NowNs();
        arrived.notify_one();
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both watches in place
  std::vector<double> chain;
  for (int round = 0; round < rounds; ++round) {
    std::unique_lock<std::mutex> lock(mutex);
    arrival = -1;
    lock.unlock();
    const int64_t start = NowNs();
    AppendTo(first, "x");
    lock.lock();
    if (arrived.wait_for(lock, std::chrono::seconds(5), [&] { return arrival >= 0; })) {
      chain.push_back(static_cast<double>(arrival - start) / 1e9);
    }
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  relay.join();
  reader.join();
  return chain;
}

struct Figures {
  std::string error;  // why the run could not measure
  std::vector<double> stored, shown, chain;
  int missed_stored = 0, missed_shown = 0;
};

bool WaitFor(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

Figures Measure() {
  Figures figures;
  ClusterBox box;
  const std::string seed = "Notes1=[NODEB] the thread the board opens\r\n";
  box.SetUpNode("NODEA", seed);
  box.SetUpNode("NODEB", seed);
  const std::string probe = box.Root() + "/NODEB/probe.txt";
  if (box.StartBoard("NODEA") == nullptr || box.StartRelay("NODEA") == nullptr) {
    figures.error = "brevant or vek-relay is not built beside the benchmarks";
    return figures;
  }
  box.StartBoard("NODEB", {"BREVANT_PROBE=" + probe});
  box.StartRelay("NODEB");

  // This process posts as node A does: through A's drives.
  ::setenv("VEK_DRIVE_C", box.DriveC("NODEA").c_str(), 1);
  ::setenv("VEK_DRIVE_S", box.Shared().c_str(), 1);
  if (!WaitFor([&] { return ::access(probe.c_str(), F_OK) == 0; }, 20)) {
    figures.error = "node B's board did not start (see its logs)";
    return figures;
  }
  figures.chain = PhysicalChain(box.Root(), kPosts);

  // One post first, untimed: every program is up and watching once it has arrived.
  auto post = [](const std::string& text) {
    std::string source = "NODEA";
    const std::string entry = status::ComposeEntry(&source, "SENDTO [NODEB] Brevant:Notes," + text);
    std::string outgoing = "C:\\VEK\\Outgoing.Pof";
    const int64_t appended = NowNs();
    file::WriteEntry(&outgoing, entry);
    return appended;
  };
  const std::string stored_file = box.DriveC("NODEB") + "/VEK/BrvData";
  post("warm-up");
  if (!WaitFor([&] { return ReadWholeFile(stored_file).find("warm-up") != std::string::npos; }, 30)) {
    figures.error = "the first post never reached node B's board databank (see the logs)";
    return figures;
  }
  ArrivalWatch stored(stored_file);
  ArrivalWatch shown(probe);
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> gap(kShortestGapMs, kLongestGapMs);
  std::vector<int64_t> appended;
  for (int n = 0; n < kPosts; ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
    appended.push_back(post(Marker(n) + " a post of the latency benchmark"));
    stored.Posted(n + 1);
    shown.Posted(n + 1);
  }
  WaitFor([&] { return stored.AllSeen() && shown.AllSeen(); }, static_cast<int>(kGiveUpNs / 1'000'000'000));
  const std::vector<int64_t> stored_at = stored.Seen();
  const std::vector<int64_t> shown_at = shown.Seen();
  figures.missed_stored = static_cast<int>(std::count(stored_at.begin(), stored_at.end(), -1));
  figures.missed_shown = static_cast<int>(std::count(shown_at.begin(), shown_at.end(), -1));
  figures.stored = Latencies(appended, stored_at);
  figures.shown = Latencies(appended, shown_at);
  return figures;
}

// One run of the cluster serves every row.
const Figures& MeasuredFigures() {
  static const Figures figures = Measure();
  return figures;
}

// A row: the percentile `fraction` of one latency against the same percentile of the
// physical chain (for comparison) and a limit in milliseconds.
void Row(benchmark::State& state, const std::vector<double> Figures::*latencies, double fraction,
         double limit_ms) {
  const Figures& figures = MeasuredFigures();
  for (auto _ : state) state.SetIterationTime(1e-3);
  if (!figures.error.empty()) {
    state.SkipWithError(figures.error.c_str());
    return;
  }
  const double ours = Percentile(figures.*latencies, fraction);
  const double chain = Percentile(figures.chain, fraction);
  state.counters["ours_ns"] = ours * 1e9;
  state.counters["baseline_ns"] = chain * 1e9;
  state.counters["ratio"] = chain > 0 ? ours / chain : 0.0;
  state.counters["limit_ns"] = limit_ms * 1e6;
  state.counters["missed_posts"] = latencies == &Figures::stored ? figures.missed_stored : figures.missed_shown;
}

void BM_PostStoredMedian(benchmark::State& state) { Row(state, &Figures::stored, 0.5, 20); }
void BM_PostStored99(benchmark::State& state) { Row(state, &Figures::stored, 0.99, 100); }
void BM_PostShownMedian(benchmark::State& state) { Row(state, &Figures::shown, 0.5, 50); }
BENCHMARK(BM_PostStoredMedian)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PostStored99)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PostShownMedian)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace vek::bench

VEK_BENCHMARK_MAIN()
