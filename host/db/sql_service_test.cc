/*
 * Checks the SQL service and its connections from the outside: the settings each connection gets,
 * how names map to files, batch rules, value round trips, statement errors, destroy, failed opens,
 * carry-over of the earlier directory's database, listing, threads, the unusable table and the
 * bridge. Plain SQLite handles opened beside the service show what another process would see of a
 * file. The fixture points the service at a directory below a temporary one; several tests build a
 * service of their own with a different provider.
 */
#include "host/db/sql_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/test_dir.h"
#include "host/db/sql_connection.h"
#include "host/db/sql_service_bridge.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using ::testing::VariantWith;

// nullopt selects the default database, quorvel.sqlite.
const std::optional<std::string> kDefault = std::nullopt;

// Reads one integer with a separate, plain SQLite connection: what another process would see.
int64_t RawInt(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  // -1 stands for any failure (open, prepare or no row); the values read here are counts, which
  // are never negative.
  int64_t value = -1;
  // Read-write without CREATE, so a missing file fails instead of being made empty.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      value = sqlite3_column_int64(stmt, 0);
    }
    // sqlite3_finalize accepts a null statement, so this runs whether or not prepare succeeded.
    sqlite3_finalize(stmt);
  }
  // Called even when open failed, since SQLite may hand back a handle that must still be released;
  // closing null does nothing.
  sqlite3_close(db);
  return value;
}

// Runs SQL text, possibly several statements, on a separate connection that may create the file;
// true only when both open and exec succeed.
bool RawExec(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  // The && skips exec when the open failed.
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) == SQLITE_OK &&
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The service's data directory is a path below the temporary one, built from the same parent as
// the earlier identifier's directory used by the carry-over test.
class SqlServiceTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order (tmp_, dir_, service_), which these initialisers rely
  // on; the provider reads dir_ each time it is called.
  SqlServiceTest()
      : dir_(tmp_ / "share/app.orvane.desktop"),
        service_([this]() -> Result<std::string> { return dir_; }) {}

  // Runs statements without parameters; fails the test on error.
  void Run(const std::optional<std::string>& database, std::vector<std::string> sql) {
    std::vector<SqlStatement> statements;
    statements.reserve(sql.size());
    // Each text becomes a statement without parameters.
    for (std::string& s : sql) statements.push_back(SqlStatement{std::move(s), {}});
    Result<std::vector<int64_t>> ids = service_.Execute(database, statements);
    // ASSERT leaves only this helper; the calling test goes on after a failure here.
    ASSERT_TRUE(ids.ok()) << ids.status().ToString();
  }
  // The only value of a one-row, one-column select; fails the test on error.
  SqlValue One(const std::optional<std::string>& database, std::string_view sql,
               std::vector<SqlValue> params = {}) {
    Result<std::vector<SqlRow>> rows = service_.Select(database, sql, params);
    EXPECT_TRUE(rows.ok()) << rows.status().ToString();
    // A failed select or any other shape adds a failure and yields a null value, so the caller's
    // comparison fails as well.
    if (!rows.ok() || rows->size() != 1 || rows->front().size() != 1) {
      ADD_FAILURE() << "expected one row of one column from " << sql;
      return SqlValue();
    }
    return rows->front().front().second;
  }
  // The provider returns dir_ unchanged, so files are found by joining it with the name.
  std::string Path(const std::string& file) const { return dir_ + "/" + file; }

  TestDir tmp_;
  std::string dir_;
  SqlService service_;
};

TEST_F(SqlServiceTest, AppliesConnectionSettings) {
  // The first call opens the default database; the later ones reuse its connection.
  EXPECT_EQ(One(kDefault, "PRAGMA journal_mode"), SqlValue("wal"));
  EXPECT_EQ(One(kDefault, "PRAGMA synchronous"), SqlValue(int64_t{2}));  // FULL
  EXPECT_EQ(One(kDefault, "PRAGMA foreign_keys"), SqlValue(int64_t{1}));
  // 5000 ms is how long a writer waits for another connection's write lock before failing.
  EXPECT_EQ(One(kDefault, "PRAGMA busy_timeout"), SqlValue(int64_t{5000}));
  EXPECT_EQ(One(kDefault, "PRAGMA page_size"), SqlValue(int64_t{65536}));  // new file
  // A negative cache_size counts KiB, so -65536 asks for 64 MiB whatever the page size.
  EXPECT_EQ(One(kDefault, "PRAGMA cache_size"), SqlValue(int64_t{-65536}));
  // The file exists only because the calls above opened it.
  EXPECT_TRUE(FileExists(Path("quorvel.sqlite")));

  // No statement may attach another file.
  const std::string other = tmp_ / "other.sqlite";
  // The parameter names a file outside the data directory; the refusal must leave no such file
  // behind.
  Result<std::vector<int64_t>> attach =
      service_.Execute(kDefault, {{SqlStatement{"ATTACH DATABASE ? AS other", {other}}}});
  EXPECT_EQ(attach.status().message(), kAttachDenied);
  EXPECT_FALSE(FileExists(other));
}

TEST_F(SqlServiceTest, DatabaseNamesSelectFilesOrFailBeforeAnythingElse) {
  // 64 characters is accepted; 65, tried below, is refused.
  const std::string max_name(64, 'q');
  Run(max_name, {});  // an empty batch still opens the connection
  EXPECT_TRUE(FileExists(Path("quorvel-" + max_name + ".sqlite")));
  Run("space-1", {"CREATE TABLE only_here(x)"});
  // The default database is a separate file, so space-1's table is not there and sqlite_master
  // counts zero.
  EXPECT_EQ(One(std::nullopt, "SELECT count(*) FROM sqlite_master"), SqlValue(int64_t{0}));

  TestDir other;
  // A second service whose data directory does not exist, so the check at the end shows whether a
  // name was refused before the directory was created.
  SqlService fresh([&]() -> Result<std::string> { return other / "data"; });
  // Too long, empty, and names holding '_' or '.' are each refused by every kind of call.
  for (std::string bad :
       {std::string(65, 'q'), std::string(), std::string("a_b"), std::string("a.b")}) {
    EXPECT_EQ(fresh.Execute(bad, {}).status().message(), "Invalid database name") << bad;
    EXPECT_EQ(fresh.Select(bad, "SELECT 1", {}).status().message(), "Invalid database name");
    EXPECT_EQ(fresh.Destroy(bad).message(), "Invalid database name");
  }
  EXPECT_FALSE(FileExists(other / "data"));  // rejected before the directory was made
}

TEST_F(SqlServiceTest, ExecuteReturnsRowIdsAndStopsAtTheFirstFailure) {
  // The third statement's leading spaces and trailing newline are accepted.
  Result<std::vector<int64_t>> ids =
      service_.Execute(kDefault, {{SqlStatement{"CREATE TABLE t(id INTEGER PRIMARY KEY, x)", {}},
                                   SqlStatement{"INSERT INTO t(x) VALUES (?)", {int64_t{10}}},
                                   SqlStatement{"  INSERT INTO t(x) VALUES (?)\n", {int64_t{20}}},
                                   SqlStatement{"UPDATE t SET x = 0", {}}}});
  ASSERT_TRUE(ids.ok()) << ids.status().ToString();
  // CREATE inserts no row, so the id is 0; the inserts give 1 and 2; the UPDATE leaves the last
  // inserted id at 2.
  EXPECT_THAT(*ids, ElementsAre(0, 1, 2, 2));

  // The second of three fails: its error is returned and the first stays applied.
  Result<std::vector<int64_t>> failed =
      service_.Execute(kDefault, {{SqlStatement{"INSERT INTO t(x) VALUES (30)", {}},
                                   SqlStatement{"INSERT INTO missing VALUES (1)", {}},
                                   SqlStatement{"INSERT INTO t(x) VALUES (40)", {}}}});
  // The message is SQLite's own.
  EXPECT_EQ(failed.status().message(), "no such table: missing");
  // Both earlier rows were set to 0, then 30 was added; 40 never ran, so the values are 0,0,30.
  EXPECT_EQ(One(kDefault, "SELECT group_concat(x) FROM t"), SqlValue("0,0,30"));
}

TEST_F(SqlServiceTest, TransactionSpansSeveralCalls) {
  Run(kDefault, {"CREATE TABLE t(x)"});
  // The transaction begun in one call stays open on the service's connection for the next ones.
  Run(kDefault, {"BEGIN IMMEDIATE"});
  Run(kDefault, {"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"});
  // A separate connection reads only committed data, so it still counts 0 rows.
  EXPECT_EQ(RawInt(Path("quorvel.sqlite"), "SELECT count(*) FROM t"), 0);  // not committed
  // The service's own connection sees its uncommitted writes.
  EXPECT_EQ(One(kDefault, "SELECT count(*) FROM t"), SqlValue(int64_t{2}));
  Run(kDefault, {"COMMIT"});
  // After COMMIT the outside connection sees both rows.
  EXPECT_EQ(RawInt(Path("quorvel.sqlite"), "SELECT count(*) FROM t"), 2);
}

TEST_F(SqlServiceTest, ValuesRoundTripByStorageClass) {
  Run(kDefault, {"CREATE TABLE v(x)"});
  // 5 << 20 gives 5 MiB of text, a large parameter.
  const std::string big_text(5 << 20, 'w');
  // Each case stores in, then checks typeof() and the value read back; out differs from in where
  // SQLite or the read converts the value.
  struct Case {
    SqlValue in;
    const char* type;  // typeof() as stored
    SqlValue out;
  } cases[] = {
      {std::monostate(), "null", std::monostate()},
      {int64_t{-5}, "integer", int64_t{-5}},
      {std::numeric_limits<int64_t>::max(), "integer", std::numeric_limits<int64_t>::max()},
      {std::numeric_limits<int64_t>::min(), "integer", std::numeric_limits<int64_t>::min()},
      {9223372036854775808.0, "real", 9223372036854775808.0},  // 2^63: REAL, never wrapped
      {0.25, "real", 0.25},
      {std::numeric_limits<double>::infinity(), "real", std::numeric_limits<double>::infinity()},
      {std::numeric_limits<double>::quiet_NaN(), "null", std::monostate()},  // SQLite's rule
      {std::string(), "text", std::string()},
      {std::string("a\0b \xC3\xA9", 6), "text", std::string("a\0b \xC3\xA9", 6)},
      {std::string("a\xFF"
                   "b"),
       "text",
       std::string("a\xEF\xBF\xBD"
                   "b")},  // repaired on read
      {big_text, "text", big_text},
      {SqlBlob{""}, "blob", SqlBlob{""}},
      {SqlBlob{std::string("\0\x01\xFF", 3)}, "blob", SqlBlob{std::string("\0\x01\xFF", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Emptied each round, so the select below yields the single row just inserted.
    Run(kDefault, {"DELETE FROM v"});
    ASSERT_TRUE(
        service_.Execute(kDefault, {{SqlStatement{"INSERT INTO v VALUES (?)", {c.in}}}}).ok());
    Result<std::vector<SqlRow>> rows = service_.Select(kDefault, "SELECT typeof(x), x FROM v", {});
    ASSERT_TRUE(rows.ok()) << rows.status().ToString();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0][0].second, SqlValue(c.type));
    EXPECT_TRUE((*rows)[0][1].second == c.out) << testing::PrintToString((*rows)[0][1].second);
  }
  // A literal beyond double's range reads back as infinity.
  EXPECT_EQ(One(kDefault, "SELECT 1e999"), SqlValue(std::numeric_limits<double>::infinity()));
  // Text that is not valid UTF-8 produced inside SQL is repaired on read too, as with the stored
  // case above.
  EXPECT_EQ(One(kDefault, "SELECT CAST(x'F09F98' AS TEXT) || 'x'"), SqlValue("\xEF\xBF\xBDx"));
}

TEST_F(SqlServiceTest, RepeatedColumnNameKeepsFirstPlaceAndLaterValue) {
  Result<std::vector<SqlRow>> rows =
      service_.Select(kDefault, "SELECT 1 AS a, 2 AS b, 3 AS a, 4 AS c", {});
  ASSERT_TRUE(rows.ok()) << rows.status().ToString();
  ASSERT_EQ(rows->size(), 1u);
  // a keeps its first position but holds 3, the later a's value; b and c follow in order.
  EXPECT_THAT((*rows)[0],
              ElementsAre(Pair("a", SqlValue(int64_t{3})), Pair("b", SqlValue(int64_t{2})),
                          Pair("c", SqlValue(int64_t{4}))));
}

TEST_F(SqlServiceTest, StatementErrorsAndTheConnectionStaysUsable) {
  Run(kDefault, {"CREATE TABLE t(a, b)"});
  // select picks Select or Execute; error is the whole expected message.
  struct Case {
    bool select;
    std::string sql;
    std::vector<SqlValue> params;
    std::string error;
  } cases[] = {
      {true,
       "SELECT ?, ?",
       {int64_t{1}},
       "Wrong number of parameters passed to query. Got 1, needed 2"},
      {false,
       "INSERT INTO t VALUES (?, ?)",
       {int64_t{1}, int64_t{2}, int64_t{3}},
       "Wrong number of parameters passed to query. Got 3, needed 2"},
      {true,
       "SELECT ?3",
       {int64_t{1}},
       "Wrong number of parameters passed to query. Got 1, needed 3"},
      {false, "SELECT 1", {}, "Execute returned results - did you mean to call query?"},
      {false, "INSERT INTO t VALUES (1, 2); DELETE FROM t", {}, "Multiple statements provided"},
      {true, "SELECT 1; SELECT 2", {}, "Multiple statements provided"},
      {true, "SELEC 1", {}, "near \"SELEC\": syntax error"},
      {false,
       "-- only a comment",
       {int64_t{1}},
       "Wrong number of parameters passed to query. Got 1, needed 0"},
  };
  // For "SELECT ?3" the needed count is the highest parameter number, 3, not the number of
  // placeholders; a comment-only text needs 0.
  for (const Case& c : cases) {
    Status st = c.select ? service_.Select(kDefault, c.sql, c.params).status()
                         : service_.Execute(kDefault, {{SqlStatement{c.sql, c.params}}}).status();
    EXPECT_EQ(st.message(), c.error) << c.sql;
  }
  // Text without a statement, or with trailing ";" and comments, is fine.
  Run(kDefault, {"", "-- nothing", "INSERT INTO t VALUES (1, 2); -- done\n;"});
  // Of the three texts just run only the INSERT did anything.
  EXPECT_EQ(One(kDefault, "SELECT count(*) FROM t"), SqlValue(int64_t{1}));
  // Whitespace-only text is no statement; Select succeeds with no rows.
  Result<std::vector<SqlRow>> empty = service_.Select(kDefault, "  ", {});
  ASSERT_TRUE(empty.ok()) << empty.status().ToString();
  EXPECT_THAT(*empty, IsEmpty());
}

TEST_F(SqlServiceTest, FailedStatementHoldsNoReadSnapshot) {
  Run(kDefault, {"CREATE TABLE t(x)", "INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"});
  // This stops after its first row; the statement must not stay open on the connection.
  EXPECT_FALSE(service_.Execute(kDefault, {{SqlStatement{"SELECT x FROM t", {}}}}).ok());
  // In WAL mode this outside write succeeds either way; what matters is the count read next.
  ASSERT_TRUE(RawExec(Path("quorvel.sqlite"), "INSERT INTO t VALUES (3)"));
  // A read snapshot left open by the failed statement would still show 2 rows; 3 shows it was
  // reset.
  EXPECT_EQ(One(kDefault, "SELECT count(*) FROM t"), SqlValue(int64_t{3}));
}

TEST_F(SqlServiceTest, DestroyDeletesFilesAndTheNextCallStartsEmpty) {
  // The batch leaves a transaction open with an uncommitted insert; Destroy has to close the
  // connection, rolling it back, before the files go.
  Run("a", {"CREATE TABLE t(x)", "BEGIN IMMEDIATE", "INSERT INTO t VALUES (1)"});
  ASSERT_TRUE(service_.Destroy("a").ok());
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_FALSE(FileExists(Path(std::string("quorvel-a.sqlite") + suffix))) << suffix;
  }
  // The next call opens a new, empty file in place of the deleted one.
  EXPECT_EQ(One("a", "SELECT count(*) FROM sqlite_master"), SqlValue(int64_t{0}));

  // Never opened by this service: its files are deleted; with none it still succeeds.
  fs::create_directories(dir_);
  // The directory was created just above because these files are written by hand.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    ASSERT_TRUE(WriteFile(Path(std::string("quorvel-b.sqlite") + suffix), "x"));
  }
  ASSERT_TRUE(service_.Destroy("b").ok());
  EXPECT_FALSE(FileExists(Path("quorvel-b.sqlite")));
  EXPECT_FALSE(FileExists(Path("quorvel-b.sqlite-wal")));
  EXPECT_FALSE(FileExists(Path("quorvel-b.sqlite-shm")));
  // Destroy with no files left succeeds, and so does the default database, which this test never
  // opened.
  EXPECT_TRUE(service_.Destroy("b").ok());
  EXPECT_TRUE(service_.Destroy(kDefault).ok());
}

TEST_F(SqlServiceTest, FailedOpenAddsNothingAndTheNextCallRetries) {
  fs::create_directories(Path("quorvel.sqlite"));  // a directory where the file belongs
  Status st = service_.Execute(kDefault, {}).status();
  // The open's failure is reported as a database error.
  EXPECT_EQ(st.kind(), ErrorKind::kDatabase) << st.ToString();
  // Nothing was added to the table, so Select opens again and fails with the same Status.
  EXPECT_EQ(service_.Select(kDefault, "SELECT 1", {}).status(), st);
  fs::remove(Path("quorvel.sqlite"));
  // With the directory gone the next call opens the file normally.
  EXPECT_EQ(One(kDefault, "SELECT 7"), SqlValue(int64_t{7}));

  // The same for a directory that cannot be created.
  TestDir other;
  // A plain file sits where a directory of the data path must go, so the data directory cannot be
  // created.
  ASSERT_TRUE(WriteFile(other / "file", ""));
  std::string data = other / "file/data";
  SqlService blocked([&]() -> Result<std::string> { return data; });
  EXPECT_EQ(blocked.Execute(kDefault, {}).status().message(),
            "Can't create " + data + ": Not a directory");
  // The provider captures data by reference and is read on each call, so this change reaches the
  // next call.
  data = other / "data";
  EXPECT_TRUE(blocked.Execute(kDefault, {}).ok());
}

TEST_F(SqlServiceTest, CarriesOverTheEarlierDefaultDatabaseOnFirstUse) {
  // The earlier identifier's data directory sits beside the current one.
  const std::string earlier = tmp_ / "share/app.quorvel.desktop";
  fs::create_directories(earlier);
  ASSERT_TRUE(RawExec(earlier + "/quorvel.sqlite",
                      "CREATE TABLE notes(x); INSERT INTO notes VALUES ('kept')"));
  EXPECT_EQ(One("elsewhere", "SELECT 1"), SqlValue(int64_t{1}));  // any database triggers it
  // The default database now holds the earlier file's content.
  EXPECT_EQ(One(kDefault, "SELECT x FROM notes"), SqlValue("kept"));
  Run(kDefault, {"UPDATE notes SET x = 'changed'"});
  // The update went to the new file; the earlier one still holds 'kept'.
  EXPECT_EQ(RawInt(earlier + "/quorvel.sqlite", "SELECT count(*) FROM notes WHERE x = 'kept'"), 1);
}

TEST_F(SqlServiceTest, ListsNamedDatabases) {
  Result<std::vector<std::string>> none = service_.ListDatabases();
  ASSERT_TRUE(none.ok()) << none.status().ToString();
  // Before any database is opened the listing succeeds and is empty.
  EXPECT_THAT(*none, IsEmpty());
  Run(kDefault, {"CREATE TABLE t(x)"});
  Run("space-a", {"CREATE TABLE t(x)"});
  // An empty batch is enough to create space-b's file.
  Run("space-b", {});
  Result<std::vector<std::string>> names = service_.ListDatabases();
  ASSERT_TRUE(names.ok()) << names.status().ToString();
  // The default file exists too but is never listed.
  EXPECT_THAT(*names, UnorderedElementsAre("space-a", "space-b"));
}

TEST_F(SqlServiceTest, CallsFromSeveralThreadsAreSerialised) {
  Run(kDefault, {"CREATE TABLE t(x)"});
  auto writer = [this](const std::optional<std::string>& database) {
    for (int i = 0; i < 100; ++i) {
      std::vector<SqlStatement> batch = {{"INSERT INTO t VALUES (?)", {int64_t{i}}}};
      // "other" starts without t, so its batches create it first; the default's t already exists.
      if (database)
        batch.insert(batch.begin(), SqlStatement{"CREATE TABLE IF NOT EXISTS t(x)", {}});
      EXPECT_TRUE(service_.Execute(database, batch).ok());
    }
  };
  std::thread a(writer, kDefault), b(writer, kDefault), c(writer, std::string("other"));
  a.join();
  b.join();
  c.join();
  // Only the two default-database writers count: 2 × 100 = 200, so no insert was lost.
  EXPECT_EQ(One(kDefault, "SELECT count(*) FROM t"), SqlValue(int64_t{200}));
}

TEST(SqlServiceUnavailable, AnAbnormalEndMakesTheTableUnusable) {
  TestDir tmp;
  bool throw_now = true;
  SqlService service([&]() -> Result<std::string> {
    // The provider throws instead of returning an error Status, which ends the locked call
    // abnormally.
    if (throw_now) throw std::runtime_error("provider broke");
    return tmp / "data";
  });
  // The exception passes out of Execute.
  EXPECT_THROW((void)service.Execute(std::nullopt, {}), std::runtime_error);
  throw_now = false;
  // Once the provider works again, every locked call still fails: the table stays marked unusable.
  EXPECT_EQ(service.Execute(std::nullopt, {}).status().message(), "The database is unavailable");
  EXPECT_EQ(service.Select("a", "SELECT 1", {}).status().message(), "The database is unavailable");
  EXPECT_EQ(service.Destroy(std::nullopt).message(), "The database is unavailable");
  EXPECT_TRUE(service.ListDatabases().ok());  // takes no lock
}

TEST(SqlServiceNoDataDir, EveryCommandReportsIt) {
  // An error Status from the provider is reported with a prefix on each call, without making the
  // table unusable.
  SqlService service([]() -> Result<std::string> { return IoError("HOME is not set"); });
  const std::string message = "No app data directory: HOME is not set";
  EXPECT_EQ(service.Execute(std::nullopt, {}).status().message(), message);
  EXPECT_EQ(service.Select(std::nullopt, "SELECT 1", {}).status().message(), message);
  EXPECT_EQ(service.Destroy("a").message(), message);
  EXPECT_EQ(service.ListDatabases().status().message(), message);
}

class SqlConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opens a connection directly, without the service or its data directory.
    Result<std::unique_ptr<SqlConnection>> opened = SqlConnection::Open(tmp_ / "c.sqlite");
    ASSERT_TRUE(opened.ok()) << opened.status().ToString();
    connection_ = std::move(opened).value();
    ASSERT_TRUE(connection_->Execute("CREATE TABLE t(a, b)", {}).ok());
  }
  TestDir tmp_;
  std::unique_ptr<SqlConnection> connection_;
};

TEST_F(SqlConnectionTest, CacheKeysOnTrimmedTextAndEvictsLeastRecentlyUsed) {
  // The three texts differ only in surrounding whitespace, so they share one cache entry.
  for (const char* sql : {"SELECT 1", "  SELECT 1", "SELECT 1 \n\t"}) {
    ASSERT_TRUE(connection_->Select(sql, {}).ok());
  }
  EXPECT_EQ(connection_->cached_statement_count(), 2u);  // CREATE TABLE and SELECT 1

  // Fill the cache, touch "SELECT 1", then add two more: the two least recently used go.
  for (int i = 0; i < 14; ++i) {
    // After 2 + 14 statements the cache holds kStatementCacheSize entries.
    ASSERT_TRUE(connection_->Select("SELECT " + std::to_string(100 + i), {}).ok());
  }
  EXPECT_EQ(connection_->cached_statement_count(), kStatementCacheSize);
  // Touching SELECT 1 makes it most recent, leaving CREATE TABLE and SELECT 100 as the two oldest,
  // which the next two selects evict.
  ASSERT_TRUE(connection_->Select("SELECT 1", {}).ok());
  ASSERT_TRUE(connection_->Select("SELECT 200", {}).ok());
  ASSERT_TRUE(connection_->Select("SELECT 201", {}).ok());
  EXPECT_EQ(connection_->cached_statement_count(), kStatementCacheSize);
  EXPECT_TRUE(connection_->IsCached("SELECT 1"));
  EXPECT_TRUE(connection_->IsCached("SELECT 101"));
  EXPECT_FALSE(connection_->IsCached("CREATE TABLE t(a, b)"));
  EXPECT_FALSE(connection_->IsCached("SELECT 100"));
}

TEST_F(SqlConnectionTest, ReusedStatementGetsOnlyTheNewValues) {
  const std::string insert = "INSERT INTO t VALUES (?, ?)";
  {
    std::vector<SqlValue> first = {std::string("first"), SqlBlob{"bytes"}};
    ASSERT_TRUE(connection_->Execute(insert, first).ok());
  }  // the values bound above are gone now
  // The cached statement is reused; its new values replace every bound one, so a null parameter
  // must not keep the earlier text or blob.
  ASSERT_TRUE(connection_->Execute(insert, std::vector<SqlValue>{int64_t{2}, SqlValue()}).ok());
  ASSERT_TRUE(connection_->Execute(insert, std::vector<SqlValue>{SqlValue(), 2.5}).ok());
  Result<std::vector<SqlRow>> rows = connection_->Select("SELECT a, b FROM t ORDER BY rowid", {});
  ASSERT_TRUE(rows.ok()) << rows.status().ToString();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0][0].second, SqlValue("first"));
  EXPECT_EQ((*rows)[0][1].second, SqlValue(SqlBlob{"bytes"}));
  EXPECT_EQ((*rows)[1][0].second, SqlValue(int64_t{2}));
  EXPECT_EQ((*rows)[1][1].second, SqlValue());
  EXPECT_EQ((*rows)[2][0].second, SqlValue());
  EXPECT_EQ((*rows)[2][1].second, SqlValue(2.5));
}

TEST(SqlServiceBridge, RunsOnItsOwnDatabase) {
  TestDir tmp;
  SqlService service([&]() -> Result<std::string> { return tmp / "data"; });
  // Two bridges of one service on different databases.
  SqlServiceBridge space(&service, "space-1");
  SqlServiceBridge fallback(&service, std::nullopt);
  SqlBridge& bridge = space;

  Result<std::vector<int64_t>> ids = bridge.Execute(
      {{"CREATE TABLE r(id TEXT PRIMARY KEY, body TEXT, pic BLOB)", {}},
       {"INSERT OR REPLACE INTO r VALUES (?, ?, ?)",
        {std::string("w"), std::string("{\"v\":1}"), SqlBlob{std::string("\0\1", 2)}}}});
  ASSERT_TRUE(ids.ok()) << ids.status().ToString();
  // CREATE gives 0; the insert's row id is 1.
  EXPECT_THAT(*ids, ElementsAre(0, 1));
  Result<std::vector<SqlRow>> rows =
      bridge.Select("SELECT body, pic FROM r WHERE id = ?", {std::string("w")});
  ASSERT_TRUE(rows.ok()) << rows.status().ToString();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_THAT((*rows)[0],
              ElementsAre(Pair("body", VariantWith<std::string>("{\"v\":1}")),
                          Pair("pic", VariantWith<SqlBlob>(SqlBlob{std::string("\0\1", 2)}))));
  EXPECT_FALSE(fallback.Select("SELECT * FROM r", {}).ok());  // another file

  // Destroy deletes only space-1's file; the default file, opened by the fallback's failed select,
  // stays.
  ASSERT_TRUE(bridge.Destroy().ok());
  EXPECT_FALSE(FileExists(tmp / "data/quorvel-space-1.sqlite"));
  EXPECT_TRUE(FileExists(tmp / "data/quorvel.sqlite"));
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Large pages are chosen for new files only; a file made elsewhere keeps its page size and
// its content.
TEST(SqlServicePages, ExistingFileKeepsItsPageSize) {
  TestDir dir;
  sqlite3* db = nullptr;
  // The file is made with a plain handle and 4096-byte pages before the service sees it.
  ASSERT_EQ(sqlite3_open((dir / "quorvel.sqlite").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_size = 4096; CREATE TABLE t (x); INSERT INTO t VALUES (7)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // The provider returns the temporary directory itself, so the service opens this very file.
  SqlService service([&] { return Result<std::string>(dir.path()); });
  Result<std::vector<SqlRow>> size = service.Select(std::nullopt, "PRAGMA page_size", {});
  ASSERT_TRUE(size.ok());
  // The existing page size is kept, not replaced by the large one new files get.
  EXPECT_EQ(size->front().front().second, SqlValue(int64_t{4096}));
  Result<std::vector<SqlRow>> rows = service.Select(std::nullopt, "SELECT x FROM t", {});
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows->front().front().second, SqlValue(int64_t{7}));
}

}  // namespace
}  // namespace orvane
