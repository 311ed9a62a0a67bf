/*
 * Tests the SQL commands end to end, through a CommandTable backed by a real SqlService in a
 * temporary directory. The fixture registers the commands with a WorkerThread as the run executor
 * and a DirectExecutor for replies, so CallJson blocks on a promise that the worker thread
 * fulfils. Cases cover argument checks before any body runs, both value mappings, batch execution
 * up to the first failure, destroy and list, and run and reply ordering with held executors. They
 * also cover statements refused because they would reach files outside the database.
 * provider_calls_ counts data-directory lookups and so shows whether a command body ever reached
 * the service.
 */
#include "host/db/sql_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base64.h"
#include "engine/core/test_dir.h"
#include "engine/core/worker_thread.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs each task at once, on the posting thread.
class DirectExecutor final : public Executor {
 public:
  // Used for replies, so each reply runs at once on the thread that posted it: the worker thread.
  void Post(Task task) override { task(); }
};

// Keeps posted tasks until the test runs them.
class HeldExecutor final : public Executor {
 public:
  // Tasks queue in FIFO order, so RunOne replays them in the order they were posted.
  void Post(Task task) override { tasks_.push_back(std::move(task)); }
  size_t size() const { return tasks_.size(); }
  // Requires a non-empty queue; callers loop on size() first.
  void RunOne() {
    // Popping before running lets the task post more work without disturbing the queue's front.
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
  }

 private:
  std::deque<Task> tasks_;
};

class SqlCommandsTest : public ::testing::Test {
 protected:
  SqlCommandsTest()
      : dir_(tmp_ / "app.orvane.desktop"), service_([this]() -> Result<std::string> {
          ++provider_calls_;
          return dir_;
        }) {
    // The commands go to the worker thread, and replies run directly wherever the body finishes.
    Status registered = RegisterSqlCommands(&table_, &service_, &commands_thread_, &direct_);
    EXPECT_TRUE(registered.ok()) << registered.ToString();
  }

  // Dispatches `command` with `args` and waits for its reply (from the commands' thread).
  Result<Json> CallJson(std::string_view command, const Json& args) {
    // The callback is copied into the reply task, so the promise is held by a shared_ptr that
    // every copy shares.
    auto reply = std::make_shared<std::promise<Result<Json>>>();
    std::future<Result<Json>> replied = reply->get_future();
    // Malformed arguments are answered at once on this thread; otherwise the worker thread sets
    // the promise later.
    table_.Dispatch(command, args, [reply](Result<Json> r) { reply->set_value(std::move(r)); });
    // A guard against hanging, not a timing: a reply comes at once or never.
    if (replied.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      return InternalError("no reply");
    }
    return replied.get();
  }
  // The same with `args` as JSON text.
  Result<Json> Call(std::string_view command, std::string_view args) {
    Result<Json> parsed = ParseJson(args);
    // Text that is not JSON returns the parse error without dispatching anything.
    if (!parsed.ok()) return parsed.status();
    return CallJson(command, *parsed);
  }
  // The reply's JSON text, or "error: {message}".
  std::string Text(std::string_view command, std::string_view args) {
    Result<Json> reply = Call(command, args);
    // Folding success and failure into one string lets each case compare with a single EXPECT_EQ.
    return reply.ok() ? reply->Dump() : "error: " + reply.status().message();
  }

  TestDir tmp_;
  std::string dir_;
  int provider_calls_ = 0;
  SqlService service_;
  DirectExecutor direct_;
  WorkerThread commands_thread_;  // before the service goes, its tasks have run
  CommandTable table_;
};

TEST_F(SqlCommandsTest, MalformedArgumentsAreRejectedBeforeTheCommandRuns) {
  struct Case {
    const char* command;
    const char* args;
    const char* argument;  // named in the message
  } cases[] = {
      {"sql_select", R"js({"params": []})js", "sql"},
      {"sql_select", R"js({"sql": "SELECT 1"})js", "params"},
      {"sql_select", R"js({"sql": 1, "params": []})js", "sql"},
      {"sql_select", R"js({"sql": "SELECT 1", "params": {"0": 1}})js", "params"},
      {"sql_select", R"js({"sql": "SELECT 1", "params": [], "database": 5})js", "database"},
      {"sql_execute", R"js({})js", "statements"},
      {"sql_execute", R"js({"statements": {"sql": "SELECT 1"}})js", "statements"},
      {"sql_execute", R"js({"statements": [{"params": []}]})js", "sql"},
      {"sql_execute", R"js({"statements": [{"sql": "SELECT 1", "params": "x"}]})js", "params"},
      {"sql_execute", R"js({"statements": [{"sql": "SELECT 1"}, "DELETE FROM t"]})js",
       "statements"},
      {"sql_destroy", R"js({"database": ["a"]})js", "database"},
  };
  // Each malformed case must fail with a message that names both the argument and the command.
  for (const Case& c : cases) {
    Result<Json> reply = Call(c.command, c.args);
    ASSERT_FALSE(reply.ok()) << c.command << " " << c.args;
    EXPECT_THAT(reply.status().message(), HasSubstr(c.argument)) << c.args;
    EXPECT_THAT(reply.status().message(), HasSubstr(c.command)) << c.args;
  }
  EXPECT_EQ(provider_calls_, 0);  // no command body ran
  // The data directory was never created, another sign that no body ran.
  EXPECT_FALSE(FileExists(dir_));
}

TEST_F(SqlCommandsTest, ParametersMapByJsonType) {
  struct Case {
    const char* param;
    const char* reply;  // rows of SELECT typeof(?1), ?1; or "error: ..."
  } cases[] = {
      {"null", R"js([{"t":"null","v":null}])js"},
      {"true", R"js([{"t":"integer","v":1}])js"},
      {"false", R"js([{"t":"integer","v":0}])js"},
      {"42", R"js([{"t":"integer","v":42}])js"},
      // Bound as SQLite integers; written back as JavaScript writes the number it reads.
      {"-9223372036854775808", R"js([{"t":"integer","v":-9223372036854776000}])js"},
      {"9223372036854775807", R"js([{"t":"integer","v":9223372036854776000}])js"},
      {"9223372036854775808", R"js([{"t":"real","v":9223372036854776000}])js"},
      {"-9223372036854775809", R"js([{"t":"real","v":-9223372036854776000}])js"},
      {"1.5", R"js([{"t":"real","v":1.5}])js"},
      {"2.0", R"js([{"t":"real","v":2}])js"},
      {R"js("text \u00e9")js", "[{\"t\":\"text\",\"v\":\"text \xC3\xA9\"}]"},
      {R"js({"$bytes": "AAH/"})js", R"js([{"t":"blob","v":{"$bytes":"AAH/"}}])js"},
      {R"js({"$bytes": ""})js", R"js([{"t":"blob","v":{"$bytes":""}}])js"},
      {R"js({"$bytes": "AA==", "name": "x"})js", R"js([{"t":"blob","v":{"$bytes":"AA=="}}])js"},
      {"[1]", "error: Unsupported SQL parameter"},
      {"[]", "error: Unsupported SQL parameter"},
      {"{}", "error: Unsupported SQL parameter"},
      {R"js({"$bytes": 5})js", "error: Unsupported SQL parameter"},
      {R"js({"bytes": "AA=="})js", "error: Unsupported SQL parameter"},
  };
  for (const Case& c : cases) {
    // Each parameter is bound to a query that returns its SQLite type and the value written back.
    std::string args =
        std::string(R"js({"sql": "SELECT typeof(?1) AS t, ?1 AS v", "params": [)js") + c.param +
        "]}";
    EXPECT_EQ(Text("sql_select", args), c.reply) << c.param;
  }
  // Undecodable base64 fails with the decoder's own message.
  for (const char* bad : {"AA=!", "AAA", "A===", "AB=="}) {
    std::string expected = "error: " + Base64Decode(bad).status().message();
    // This guard makes sure the decoder really rejects each string, so the comparison below proves
    // something.
    ASSERT_NE(expected, "error: ") << bad;
    std::string args =
        std::string(R"js({"sql": "SELECT ?", "params": [{"$bytes": ")js") + bad + "\"}]}";
    EXPECT_EQ(Text("sql_select", args), expected) << bad;
  }
}

TEST_F(SqlCommandsTest, IntegersBeyondInt64AreStoredAsReal) {
  const char* batch = R"js({"statements": [
      {"sql": "CREATE TABLE n(x)"},
      {"sql": "INSERT INTO n VALUES (?), (?), (?)",
       "params": [9223372036854775807, 9223372036854775808, 18446744073709551616]}]})js";
  // CREATE TABLE leaves the last row id at 0, and the three-row INSERT reports 3.
  ASSERT_EQ(Text("sql_execute", batch), "[0,3]");
  const char* query = R"js({"sql": "SELECT typeof(x) AS t FROM n ORDER BY rowid",
                                   "params": []})js";
  // int64's maximum stays an integer; both larger values arrive as doubles and are stored as real.
  EXPECT_EQ(Text("sql_select", query), R"js([{"t":"integer"},{"t":"real"},{"t":"real"}])js");
}

TEST_F(SqlCommandsTest, BlobsRoundTripThroughTheirJsonForm) {
  const char* batch = R"js({"statements": [{"sql": "CREATE TABLE b(x, y)"},
      {"sql": "INSERT INTO b(x) VALUES (x'00ff10'), (zeroblob(0))"}]})js";
  // "[0,2]": nothing inserted by CREATE TABLE, then two rows, the last with row id 2.
  ASSERT_EQ(Text("sql_execute", batch), "[0,2]");
  Result<Json> rows = Call("sql_select", R"js({"sql": "SELECT x FROM b ORDER BY rowid",
                                            "params": []})js");
  ASSERT_TRUE(rows.ok()) << rows.status().ToString();
  EXPECT_EQ(rows->Dump(), R"js([{"x":{"$bytes":"AP8Q"}},{"x":{"$bytes":""}}])js");
  // Each blob's JSON form is sent back as a parameter, writing y = x per row, including the empty
  // blob. Row ids start at 1, hence i + 1.
  for (size_t i = 0; i < rows->size(); ++i) {
    Json args = Json::Object(
        {{"statements",
          Json::Array({Json::Object({{"sql", "UPDATE b SET y = ? WHERE rowid = ?"},
                                     {"params", Json::Array({(*rows)[i]["x"], Json(i + 1)})}})})}});
    Result<Json> reply = CallJson("sql_execute", args);
    ASSERT_TRUE(reply.ok()) << reply.status().ToString();
  }
  const char* query = R"js({"sql": "SELECT typeof(y) AS t, x = y AS same FROM b",
                                   "params": []})js";
  EXPECT_EQ(Text("sql_select", query), R"js([{"t":"blob","same":1},{"t":"blob","same":1}])js");
}

TEST_F(SqlCommandsTest, ResultValuesMapToJson) {
  const char* query =
      R"js({"sql": "SELECT 1e999 AS inf, -1e999 AS ninf, 0.5 AS half, NULL AS n, 7 AS i, )js"
      R"js(CAST(x'61ff' AS TEXT) AS bad, 1 AS dup, 'later' AS dup", "params": []})js";
  // ±1e999 overflow to infinities and come back as null. Of the two "dup" columns, only the later
  // value survives in the row object.
  EXPECT_EQ(Text("sql_select", query),
            "[{\"inf\":null,\"ninf\":null,\"half\":0.5,\"n\":null,\"i\":7,"
            "\"bad\":\"a\xEF\xBF\xBD\",\"dup\":\"later\"}]");
  EXPECT_EQ(Text("sql_select", R"js({"sql": "PRAGMA user_version", "params": []})js"),
            R"js([{"user_version":0}])js");
}

TEST_F(SqlCommandsTest, ExecuteRunsStatementsUntilTheFirstFailure) {
  // An empty batch returns no row ids.
  EXPECT_EQ(Text("sql_execute", R"js({"statements": []})js"), "[]");
  EXPECT_TRUE(FileExists(dir_ + "/quorvel.sqlite"));  // opened all the same
  // The second statement's parameter cannot be converted: the first has already run.
  const char* batch = R"js({"statements": [
      {"sql": "CREATE TABLE t(x)", "params": []},
      {"sql": "INSERT INTO t VALUES (?)", "params": [[1]]}], "database": null})js";
  // The first statement has already run: the table t it created is used by the inserts below.
  EXPECT_EQ(Text("sql_execute", batch), "error: Unsupported SQL parameter");
  const char* returns_rows = R"js({"statements": [
      {"sql": "INSERT INTO t VALUES ('a')"}, {"sql": "SELECT * FROM t"}]})js";
  // A statement that returns rows is refused in a batch; the INSERT before it has still run, as
  // the final select shows.
  EXPECT_EQ(Text("sql_execute", returns_rows),
            "error: Execute returned results - did you mean to call query?");
  EXPECT_EQ(Text("sql_select", R"js({"sql": "SELECT x FROM t WHERE x = ?", "params": []})js"),
            "error: Wrong number of parameters passed to query. Got 0, needed 1");
  EXPECT_EQ(Text("sql_select", R"js({"sql": "SELECT x FROM t", "params": [], "database": null})js"),
            R"js([{"x":"a"}])js");
}

TEST_F(SqlCommandsTest, DestroyAndListDatabases) {
  // Listing before any database exists gives an empty array.
  EXPECT_EQ(Text("sql_list_databases", "{}"), "[]");
  const char* batch = R"js({"statements": [{"sql": "CREATE TABLE t(x)"}],
                                    "database": "space-a"})js";
  EXPECT_EQ(Text("sql_execute", batch), "[0]");
  // An invalid name fails in the service, after the table accepted it as a string.
  EXPECT_EQ(Text("sql_execute", R"js({"statements": [], "database": "bad name"})js"),
            "error: Invalid database name");
  // A null argument object is accepted by a command that takes no arguments.
  EXPECT_EQ(Text("sql_list_databases", "null"), R"js(["space-a"])js");
  EXPECT_EQ(Text("sql_destroy", R"js({"database": "space-a"})js"), "null");
  EXPECT_EQ(Text("sql_list_databases", "{}"), "[]");
  const char* query = R"js({"sql": "SELECT name FROM sqlite_master", "params": [],
                                   "database": "space-a"})js";
  // The name's files were deleted, so using it again opens a fresh database with no tables.
  EXPECT_EQ(Text("sql_select", query),
            "[]");  // a fresh, empty database
  // Destroying the default database, never opened in this test, still succeeds.
  EXPECT_EQ(Text("sql_destroy", "{}"), "null");
}

TEST_F(SqlCommandsTest, RegistersOnce) {
  // A second registration fails because all four names are taken.
  EXPECT_FALSE(RegisterSqlCommands(&table_, &service_, &commands_thread_, &direct_).ok());
}

// The dispatching thread (the engine loop) only checks arguments: the SQL runs later on the
// commands' executor, one command at a time in dispatch order, and each reply goes through
// the reply executor in that order.
TEST_F(SqlCommandsTest, CommandsRunOnTheirOwnExecutorInArrivalOrder) {
  // Held executors let the test see what has been queued before anything runs.
  HeldExecutor run;
  HeldExecutor reply;
  CommandTable table;
  ASSERT_TRUE(RegisterSqlCommands(&table, &service_, &run, &reply).ok());
  std::vector<std::string> replies;
  auto dispatch = [&](std::string_view command, std::string_view args) {
    Result<Json> parsed = ParseJson(args);
    ASSERT_TRUE(parsed.ok());
    table.Dispatch(command, *parsed, [&replies, command](Result<Json> r) {
      replies.push_back(std::string(command) + " " +
                        (r.ok() ? r->Dump() : "error: " + r.status().message()));
    });
  };
  dispatch("sql_execute", R"js({"statements": [{"sql": "CREATE TABLE t(x)"}]})js");
  dispatch("sql_execute", R"js({"statements": [{"sql": "BEGIN IMMEDIATE"}]})js");
  dispatch("sql_execute", R"js({"statements": [{"sql": "INSERT INTO t VALUES (1)"}]})js");
  dispatch("sql_select", R"js({"sql": 7, "params": []})js");  // refused on the spot
  dispatch("sql_execute", R"js({"statements": [{"sql": "COMMIT"}]})js");
  dispatch("sql_select", R"js({"sql": "SELECT count(*) AS n FROM t", "params": []})js");
  dispatch("sql_list_databases", "{}");
  ASSERT_EQ(replies.size(), 1u);  // only the malformed request, before any SQL ran
  EXPECT_THAT(replies[0], HasSubstr("`sql` of command `sql_select`"));
  EXPECT_EQ(provider_calls_, 0);
  // Six bodies are queued and none has run: only the malformed request was answered.
  EXPECT_EQ(run.size(), 6u);

  while (run.size() > 0) run.RunOne();
  EXPECT_EQ(replies.size(), 1u);  // replies wait for the reply executor
  while (reply.size() > 0) reply.RunOne();
  // BEGIN IMMEDIATE and COMMIT, sent in separate requests, bracket the INSERT, so the count after
  // them is 1. COMMIT reports 1 because the last inserted row id carries over between statements
  // on the same connection.
  EXPECT_THAT(replies, ElementsAre(HasSubstr("`sql`"), "sql_execute [0]", "sql_execute [0]",
                                   "sql_execute [1]", "sql_execute [1]",
                                   R"js(sql_select [{"n":1}])js", "sql_list_databases []"));
}

// SQL text comes from outside the process: no statement may open or write a file other than
// its own database. Ordinary SQL, pragmas and transactions still work.
TEST_F(SqlCommandsTest, StatementsCannotReachOtherFiles) {
  // Both the path itself and files named after it must stay absent.
  const std::string outside = tmp_ / "outside";
  ASSERT_TRUE(Call("sql_execute", R"js({"statements": [{"sql": "CREATE TABLE t(x)"}]})js").ok());
  struct Case {
    std::string sql;
    Json params;
    std::string message;
    std::string created;  // a file the statement would make; must not exist afterwards
  } refused[] = {
      {"ATTACH DATABASE '" + outside + "-attached.sqlite' AS other", Json::Array(), kAttachDenied,
       outside + "-attached.sqlite"},
      {"ATTACH ? AS other", Json::Array({outside + "-param.sqlite"}), kAttachDenied,
       outside + "-param.sqlite"},
      {"ATTACH 'file:" + outside + "-uri.sqlite?mode=rwc' AS other", Json::Array(), kAttachDenied,
       outside + "-uri.sqlite"},
      {"VACUUM INTO '" + outside + "-copy.sqlite'", Json::Array(), kAttachDenied,
       outside + "-copy.sqlite"},
      {"VACUUM main INTO ?", Json::Array({outside + "-main.sqlite"}), kAttachDenied,
       outside + "-main.sqlite"},
      {"SELECT load_extension('" + outside + "-ext.so')", Json::Array(), kExtensionDenied, ""},
      {"SELECT LOAD_EXTENSION(?, 'entry')", Json::Array({outside + "-ext.so"}), kExtensionDenied,
       ""},
      {"PRAGMA temp_store_directory = '" + outside + "'", Json::Array(), kStorageDirectoryDenied,
       ""},
      {"PRAGMA data_store_directory = '" + outside + "'", Json::Array(), kStorageDirectoryDenied,
       ""},
      // Given a pointer, even bound as a parameter, SQLite would call code at that address.
      {"SELECT fts3_tokenizer('mine', ?)",
       Json::Array({Json::Object({{"$bytes", "AAAAAAAAAAA="}})}), kTokenizerDenied, ""},
      {"SELECT hex(fts3_tokenizer('simple'))", Json::Array(), kTokenizerDenied, ""},
  };
  // Each refused statement is tried under both commands and must fail with the exact message and
  // create no file.
  for (const Case& c : refused) {
    for (const char* command : {"sql_execute", "sql_select"}) {
      Json args = std::string_view(command) == "sql_execute"
                      ? Json::Object(
                            {{"statements",
                              Json::Array({Json::Object({{"sql", c.sql}, {"params", c.params}})})}})
                      : Json::Object({{"sql", c.sql}, {"params", c.params}});
      Result<Json> reply = CallJson(command, args);
      ASSERT_FALSE(reply.ok()) << command << ": " << c.sql;
      EXPECT_EQ(reply.status().message(), c.message) << command << ": " << c.sql;
      // Only cases that would create a file name one to check.
      if (!c.created.empty()) {
        EXPECT_FALSE(FileExists(c.created)) << c.sql;
      }
    }
  }

  const char* allowed[] = {
      "BEGIN IMMEDIATE",
      "INSERT INTO t VALUES (1)",
      "SAVEPOINT s",
      "INSERT INTO t VALUES (2)",
      "RELEASE s",
      "COMMIT",
      "CREATE INDEX t_x ON t (x)",
      "CREATE TRIGGER t_keep AFTER DELETE ON t BEGIN SELECT 1; END",
      "CREATE TEMP TABLE scratch(y)",
      "CREATE VIRTUAL TABLE words USING fts5(body)",
      "INSERT INTO words VALUES ('kept here')",
      "PRAGMA user_version = 3",
      "PRAGMA foreign_keys = ON",
      "PRAGMA wal_checkpoint(TRUNCATE)",
      "ANALYZE",
      "REINDEX",
  };
  for (const char* sql : allowed) {
    Result<Json> reply =
        CallJson("sql_select", Json::Object({{"sql", sql}, {"params", Json::Array()}}));
    EXPECT_TRUE(reply.ok()) << sql << ": " << reply.status().ToString();
  }
  // Two rows show that the transaction and the savepoint both committed.
  EXPECT_EQ(Text("sql_select", R"js({"sql": "SELECT count(*) AS n FROM t", "params": []})js"),
            R"js([{"n":2}])js");
  EXPECT_EQ(Text("sql_select", R"js({"sql": "PRAGMA user_version", "params": []})js"),
            R"js([{"user_version":3}])js");
  EXPECT_EQ(Text("sql_select", R"js({"sql": "SELECT rowid FROM words WHERE words MATCH 'kept'",
                                     "params": []})js"),
            R"js([{"rowid":1}])js");
  EXPECT_FALSE(FileExists(outside));
}

}  // namespace
}  // namespace orvane
