// A backlog in the window: from the moment a backlog of entries arrives in the board's
// incoming queue until the board's window shows the last of them, against the time the
// board's intake takes to store the same backlog without a window (its Parse ticks run
// one after another). The window keeps up when the two are close: showing a message
// costs little beside storing it.
#include <QAbstractItemView>
#include <QApplication>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/board_files.h"
#include "data/query.h"
#include "tests/tools/tool_modules.h"
#include "window/board_window.h"
#include "window/qt/board_view.h"

namespace vek::bench {
namespace {

// Longest a backlog may take to show before the run counts as failed.
constexpr double kGiveUpSeconds = 1800;

// `count` messages to the thread Notes as the relay leaves them in the queue.
std::string Backlog(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    text += "--- Entry by QFT Default on 07-05-2003 14:23:45.5\r\nSET SOURCE = NODE7\r\nNotes,message " +
            std::to_string(n) + " of the backlog\r\n";
  }
  return text;
}

void CheckStored(int count) {
  if (data::Query("C:\\BrvData", "Notes" + std::to_string(count)) !=
      "[NODE7] message " + std::to_string(count) + " of the backlog") {
    throw VekError(ErrorKind::kIoError, "C:\\BrvData", "messages were lost");
  }
}

// Seconds the intake takes to store `count` queued messages without a window.
double TimeToStore(int count) {
  BenchWorld world;
  tools::ResetToolModules();
  WriteBoardFiles(world);
  auto board = std::make_unique<window::Window>();
  board->Load();
  world.WriteFile("C:\\Input.Pof", Backlog(count));
  const std::string host = world.Host("C:\\Input.Pof");
  const Clock::time_point start = Clock::now();
  while (std::filesystem::file_size(host) > 0) board->ParseTimer();
  const double seconds = Seconds(start, Clock::now());
  CheckStored(count);
  board.reset();
  tools::ResetToolModules();
  return seconds;
}

// An application that times the handling of each event: a tick of the board (from its
// timer or from a change of its queue) is one event.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    const Clock::time_point start = Clock::now();
    const bool handled = QApplication::notify(receiver, event);
    const double seconds = Seconds(start, Clock::now());
    // Events that did work: the ticks, and what else the window handled meanwhile.
    if (seconds >= 1e-3) events.push_back(seconds);
    return handled;
  }
  std::vector<double> events;
};

// The duration that `share` of the events took at most.
double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

TimedApplication* application = nullptr;

struct Shown {
  double seconds = 0;          // from the backlog's arrival until the last message shows
  std::vector<double> events;  // the handling of each event that did work meanwhile
};

// The same backlog arriving while the board's window runs, until its conversation shows
// the last message.
Shown TimeToShow(int count) {
  BenchWorld world;
  tools::ResetToolModules();
  WriteBoardFiles(world);
  Shown shown;
  {
    window::Window form;
    window::qt::BoardView view(form);
    view.show();
    QApplication::processEvents();
    const QAbstractItemView* conversation = view.findChild<QAbstractItemView*>("Conversation");
    if (conversation == nullptr) throw VekError(ErrorKind::kIoError, "Conversation", "the view has no conversation");
    world.WriteFile("C:\\Input.Pof", Backlog(count));
    const Clock::time_point start = Clock::now();
    application->events.clear();
    while (conversation->model()->rowCount() < count) {
      QApplication::processEvents(QEventLoop::AllEvents);
      if (Seconds(start, Clock::now()) > kGiveUpSeconds) {
        throw VekError(ErrorKind::kIoError, "C:\\Input.Pof", "the backlog did not show");
      }
    }
    shown.seconds = Seconds(start, Clock::now());
    shown.events = application->events;
    CheckStored(count);
    view.close();
  }
  tools::ResetToolModules();
  return shown;
}

// "ours": the time until the window shows the last message; "baseline": the time the
// intake takes to store them without a window.
void ShowBacklog(benchmark::State& state, int count, double target, double limit_seconds) {
  Rounds rounds;
  std::vector<double> events;
  for (auto _ : state) {
    const double stored = TimeToStore(count);
    const Shown shown = TimeToShow(count);
    events.insert(events.end(), shown.events.begin(), shown.events.end());
    rounds.Add(shown.seconds, stored);
    state.SetIterationTime(stored + shown.seconds);
  }
  rounds.Report(state, target);
  state.counters["tick_p50_ms"] = Percentile(events, 0.5) * 1e3;
  state.counters["tick_p99_ms"] = Percentile(events, 0.99) * 1e3;
  state.counters["tick_max_ms"] = Percentile(events, 1.0) * 1e3;
  if (limit_seconds > 0) state.counters["limit_ns"] = limit_seconds * 1e9;
}

// 17. 2,000 messages: shown within 3 s of their arrival.
void BM_BacklogShown2000(benchmark::State& state) { ShowBacklog(state, 2000, 0, 3.0); }
BENCHMARK(BM_BacklogShown2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// 18. 100,000 messages: shown within 1.5 times the time it takes to store them.
void BM_BacklogShown100000(benchmark::State& state) { ShowBacklog(state, 100000, 1.5, 0); }
BENCHMARK(BM_BacklogShown100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vek::bench

int main(int argc, char** argv) {
  // The window needs no screen: it is measured offscreen, as a headless board runs.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  vek::bench::TimedApplication app(argc, argv);
  vek::bench::application = &app;
  return vek::bench::RunBenchmarks(argc, argv);
}
