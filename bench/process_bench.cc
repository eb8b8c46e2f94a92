// The vek tool as a whole process, as a script that calls it in a loop meets it: a
// `vek db query` run against `cat` of the same databank, each started, run to its end
// and waited for, process start included.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "bench/bench_support.h"

extern char** environ;

namespace vek::bench {
namespace {

const char kBank[] = "C:\\board.dbk";

// Runs a program to its end with its output going to `output`; the exit status, or -1
// when it could not be started or did not exit.
int RunProcess(const std::vector<std::string>& arguments, const char* output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 8. `vek db query` of a key in the middle of a databank of 100 or 10,000 lines, the
// whole process, against `cat` of the databank's file. Both write to /dev/null.
void BM_VekQueryProcess(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  BenchWorld world;
  world.WriteFile(kBank, ThreadLines("Notes", lines));
  const std::string host = world.Host(kBank);
  const std::string key = "Notes" + std::to_string(lines / 2);
  const std::vector<std::string> vek = {VEK_BINARY, "db", "query", kBank, key};
  const std::vector<std::string> cat = {"/bin/cat", host};
  // Once with its output kept: the run must answer the value.
  const std::string answer = world.Host("C:\\answer.txt");
  if (RunProcess(vek, answer.c_str()) != 0 || ReadWholeFile(answer).find("message " + std::to_string(lines / 2)) ==
                                                   std::string::npos) {
    state.SkipWithError("vek db query did not answer the value");
    return;
  }
  constexpr int kBatch = 5;
  bool failed = false;
  Rounds rounds;
  for (auto _ : state) {
    const double seconds = rounds.Round(
        kBatch, [&] {
          for (int i = 0; i < kBatch; ++i) failed = RunProcess(vek, "/dev/null") != 0 || failed;
        },
        [&] {
          for (int i = 0; i < kBatch; ++i) failed = RunProcess(cat, "/dev/null") != 0 || failed;
        });
    state.SetIterationTime(seconds);
  }
  if (failed) state.SkipWithError("a run failed");
  rounds.Report(state, 2.0);
}
BENCHMARK(BM_VekQueryProcess)->Arg(100)->Arg(10000)->MinTime(2.0)->UseManualTime();

}  // namespace
}  // namespace vek::bench

VEK_BENCHMARK_MAIN()
