// What a user would pick instead for the same job on this machine: the same key
// look-ups and single-key updates on a SQLite database (one table, the key as its
// primary key, Debian's SQLite with its default settings, and in WAL mode with each
// promise matched to ours), beside ours in the same run. These rows have no target: the
// ratio is ours against SQLite.
#include <sqlite3.h>

#include <random>

#include "bench/bench_support.h"
#include "data/query.h"
#include "data/set.h"
#include "platform/write_durability.h"

namespace vek::bench {
namespace {

const char kBank[] = "C:\\board.dbk";
constexpr int kLines = 10000;

// The same entries as the databank, in a SQLite database file beside it.
class SqliteTable {
 public:
  // `settings`: PRAGMA statements run before the table is made ("": SQLite's defaults).
  explicit SqliteTable(const std::string& file, const char* settings = "") {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw VekError(ErrorKind::kIoError, file, "sqlite3_open");
    if (*settings != '\0') Execute(settings);
    Execute("CREATE TABLE entries (key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID");
    Execute("BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO entries VALUES (?, ?)");
    for (int n = 1; n <= kLines; ++n) {
      const std::string key = "Notes" + std::to_string(n);
      const std::string value = "[NODE7] message " + std::to_string(n) + " of the benchmark thread, some words";
      sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, value.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Execute("COMMIT");
    select_ = Prepare("SELECT value FROM entries WHERE key = ?");
    update_ = Prepare("UPDATE entries SET value = ? WHERE key = ?");
  }
  ~SqliteTable() {
    sqlite3_finalize(select_);
    sqlite3_finalize(update_);
    sqlite3_close(db_);
  }

  std::string Select(const std::string& key) {
    sqlite3_bind_text(select_, 1, key.c_str(), -1, SQLITE_STATIC);
    std::string value;
    if (sqlite3_step(select_) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(select_, 0));
    sqlite3_reset(select_);
    return value;
  }

  void Update(const std::string& key, const std::string& value) {
    sqlite3_bind_text(update_, 1, value.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(update_, 2, key.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(update_) != SQLITE_DONE) throw VekError(ErrorKind::kIoError, "entries", sqlite3_errmsg(db_));
    sqlite3_reset(update_);
  }

 private:
  void Execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw VekError(ErrorKind::kIoError, sql, sqlite3_errmsg(db_));
    }
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      throw VekError(ErrorKind::kIoError, sql, sqlite3_errmsg(db_));
    }
    return statement;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
};

// 9a. Look-ups of a random key of a 10,000-line databank, the file unchanged, against
// the same SELECT by primary key.
void BM_SqliteLookups(benchmark::State& state) {
  BenchWorld world;
  world.WriteFile(kBank, ThreadLines("Notes", kLines));
  SqliteTable table(world.Host("C:\\board.sqlite"));
  std::mt19937 random(5);
  constexpr int kBatch = 200;
  std::vector<std::string> keys(kBatch);
  size_t found = 0;
  Rounds rounds;
  for (auto _ : state) {
    for (std::string& key : keys) key = "Notes" + std::to_string(1 + random() % kLines);
    const double seconds = rounds.Round(
        kBatch, [&] {
          for (const std::string& key : keys) found += data::Query(kBank, key).size();
        },
        [&] {
          for (const std::string& key : keys) found += table.Select(key).size();
        });
    state.SetIterationTime(seconds);
  }
  if (found == 0) state.SkipWithError("nothing found");
  rounds.Report(state, 0);
}
BENCHMARK(BM_SqliteLookups)->UseManualTime();

// 9b. Updates of one random key to a value of the same length, against the same UPDATE
// (each in its own transaction, as SQLite commits a lone statement), with SQLite's
// `settings` and our writes durable or not:
// 11c. Like for like: updates that survive a killed process but not necessarily a power
// failure. Ours: Set in place, left to the system's cache. SQLite: WAL with
// synchronous=NORMAL, whose commit writes the log without syncing it.
// 11d. Updates that survive a power failure too. Ours: Set with every write durable (vek
// --sync: the databank synced after the write). SQLite: WAL with synchronous=FULL, whose
// commit syncs the log.
void SqliteUpdatesLike(benchmark::State& state, const char* settings, bool every_write_durable) {
  BenchWorld world;
  world.WriteFile(kBank, ThreadLines("Notes", kLines));
  SqliteTable table(world.Host("C:\\board.sqlite"), settings);
  SetEveryWriteDurable(every_write_durable);
  std::mt19937 random(5);
  int turn = 0;
  Rounds rounds;
  for (auto _ : state) {
    const int n = 1 + static_cast<int>(random() % kLines);
    const std::string key = "Notes" + std::to_string(n);
    std::string value = "[NODE7] message " + std::to_string(n) + " of the benchmark thread, some words";
    value[1] = ++turn % 2 ? 'M' : 'N';
    const double seconds = rounds.Round(
        1, [&] { data::Set(kBank, key, value); }, [&] { table.Update(key, value); });
    state.SetIterationTime(seconds);
  }
  SetEveryWriteDurable(false);
  rounds.Report(state, 0);
}

void BM_SqliteUpdates(benchmark::State& state) { SqliteUpdatesLike(state, "", false); }
BENCHMARK(BM_SqliteUpdates)->UseManualTime();

void BM_SqliteUpdatesWalNormal(benchmark::State& state) {
  SqliteUpdatesLike(state, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", false);
}
BENCHMARK(BM_SqliteUpdatesWalNormal)->UseManualTime();

void BM_SqliteUpdatesWalFull(benchmark::State& state) {
  SqliteUpdatesLike(state, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", true);
}
BENCHMARK(BM_SqliteUpdatesWalFull)->UseManualTime();

}  // namespace
}  // namespace vek::bench

VEK_BENCHMARK_MAIN()
