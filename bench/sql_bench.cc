// Writing the workspace record: the SQL service's Execute against the same statement run on
// SQLite directly, on connections with the same settings (WAL, synchronous FULL).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/workload.h"
#include "engine/api/command_table.h"
#include "engine/core/test_dir.h"
#include "host/db/sql_commands.h"
#include "host/db/sql_service.h"

namespace orvane::bench {
namespace {

constexpr char kPut[] = "INSERT OR REPLACE INTO workspace (id, record) VALUES (?, ?)";

void BM_ServiceExecute(benchmark::State& state) {
  TestDir dir;
  SqlService service([&] { return Result<std::string>(dir.path()); });
  const std::optional<std::string> db;  // the default space
  std::vector<SqlStatement> schema{
      {"CREATE TABLE workspace (id TEXT PRIMARY KEY, record TEXT NOT NULL)", {}}};
  if (!service.Execute(db, schema).ok()) state.SkipWithError("schema");
  std::vector<SqlStatement> put{{kPut, {std::string("default"), CachedRecordText(state.range(0))}}};
  for (auto _ : state) {
    Result<std::vector<int64_t>> r = service.Execute(db, put);
    if (!r.ok()) state.SkipWithError(r.status().message().c_str());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(CachedRecordText(state.range(0)).size()));
}

void BM_DirectSqlite(benchmark::State& state) {
  TestDir dir;
  sqlite3* db = nullptr;
  std::string path = dir / "direct.sqlite";
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The same settings as the service's connections (host/db/sql_connection.cc).
  sqlite3_exec(db,
               "PRAGMA page_size = 65536; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
               "PRAGMA foreign_keys = ON; PRAGMA cache_size = -65536;"
               "CREATE TABLE workspace (id TEXT PRIMARY KEY, record TEXT NOT NULL)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v3(db, kPut, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  const std::string& text = CachedRecordText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    sqlite3_bind_text(stmt, 1, "default", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Runs each task at once, on the posting thread.
class DirectExecutor final : public Executor {
 public:
  void Post(Task task) override { task(); }
};

// The same write through the `sql_execute` command with its JSON arguments (what a script
// using `orvane rpc` pays, minus reading the request text and the hand-over to the commands'
// thread and back).
void BM_CommandExecute(benchmark::State& state) {
  TestDir dir;
  SqlService service([&] { return Result<std::string>(dir.path()); });
  CommandTable table;
  DirectExecutor direct;
  if (!RegisterSqlCommands(&table, &service, &direct, &direct).ok()) {
    state.SkipWithError("register");
  }
  auto run = [&](const Json& args) {
    Status st;
    table.Dispatch("sql_execute", args, [&](Result<Json> r) { st = r.status(); });
    return st;
  };
  Json schema = Json::Object(
      {{"statements",
        Json::Array({Json::Object(
            {{"sql", "CREATE TABLE workspace (id TEXT PRIMARY KEY, record TEXT NOT NULL)"}})})}});
  if (!run(schema).ok()) state.SkipWithError("schema");
  const std::string& text = CachedRecordText(static_cast<int>(state.range(0)));
  Json put = Json::Object(
      {{"statements",
        Json::Array({Json::Object(
            {{"sql", kPut}, {"params", Json::Array({Json("default"), Json(text)})}})})}});
  for (auto _ : state) {
    Status st = run(put);
    if (!st.ok()) state.SkipWithError(st.message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_CommandExecute)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServiceExecute)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectSqlite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane::bench
