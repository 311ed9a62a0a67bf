#include "host/db/sql_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/base64.h"
#include "engine/core/test_dir.h"

namespace orvane {
namespace {

using ::testing::HasSubstr;

class SqlCommandsTest : public ::testing::Test {
 protected:
  SqlCommandsTest()
      : dir_(tmp_ / "app.orvane.desktop"), service_([this]() -> Result<std::string> {
          ++provider_calls_;
          return dir_;
        }) {
    Status registered = RegisterSqlCommands(&table_, &service_);
    EXPECT_TRUE(registered.ok()) << registered.ToString();
  }

  // Dispatches `command` with `args` (JSON text) and returns its reply.
  Result<Json> Call(std::string_view command, std::string_view args) {
    Result<Json> parsed = ParseJson(args);
    if (!parsed.ok()) return parsed.status();
    std::optional<Result<Json>> reply;
    table_.Dispatch(command, *parsed, [&](Result<Json> r) { reply.emplace(std::move(r)); });
    if (!reply) return InternalError("no reply");
    return *reply;
  }
  // The reply's JSON text, or "error: {message}".
  std::string Text(std::string_view command, std::string_view args) {
    Result<Json> reply = Call(command, args);
    return reply.ok() ? reply->Dump() : "error: " + reply.status().message();
  }

  TestDir tmp_;
  std::string dir_;
  int provider_calls_ = 0;
  SqlService service_;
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
  for (const Case& c : cases) {
    Result<Json> reply = Call(c.command, c.args);
    ASSERT_FALSE(reply.ok()) << c.command << " " << c.args;
    EXPECT_THAT(reply.status().message(), HasSubstr(c.argument)) << c.args;
    EXPECT_THAT(reply.status().message(), HasSubstr(c.command)) << c.args;
  }
  EXPECT_EQ(provider_calls_, 0);  // no command body ran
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
    std::string args =
        std::string(R"js({"sql": "SELECT typeof(?1) AS t, ?1 AS v", "params": [)js") + c.param +
        "]}";
    EXPECT_EQ(Text("sql_select", args), c.reply) << c.param;
  }
  // Undecodable base64 fails with the decoder's own message.
  for (const char* bad : {"AA=!", "AAA", "A===", "AB=="}) {
    std::string expected = "error: " + Base64Decode(bad).status().message();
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
  ASSERT_EQ(Text("sql_execute", batch), "[0,3]");
  const char* query = R"js({"sql": "SELECT typeof(x) AS t FROM n ORDER BY rowid",
                                   "params": []})js";
  EXPECT_EQ(Text("sql_select", query), R"js([{"t":"integer"},{"t":"real"},{"t":"real"}])js");
}

TEST_F(SqlCommandsTest, BlobsRoundTripThroughTheirJsonForm) {
  const char* batch = R"js({"statements": [{"sql": "CREATE TABLE b(x, y)"},
      {"sql": "INSERT INTO b(x) VALUES (x'00ff10'), (zeroblob(0))"}]})js";
  ASSERT_EQ(Text("sql_execute", batch), "[0,2]");
  Result<Json> rows = Call("sql_select", R"js({"sql": "SELECT x FROM b ORDER BY rowid",
                                            "params": []})js");
  ASSERT_TRUE(rows.ok()) << rows.status().ToString();
  EXPECT_EQ(rows->Dump(), R"js([{"x":{"$bytes":"AP8Q"}},{"x":{"$bytes":""}}])js");
  for (size_t i = 0; i < rows->size(); ++i) {
    Json args = Json::Object(
        {{"statements",
          Json::Array({Json::Object({{"sql", "UPDATE b SET y = ? WHERE rowid = ?"},
                                     {"params", Json::Array({(*rows)[i]["x"], Json(i + 1)})}})})}});
    std::optional<Result<Json>> reply;
    table_.Dispatch("sql_execute", args, [&](Result<Json> r) { reply.emplace(std::move(r)); });
    ASSERT_TRUE(reply && reply->ok()) << (reply ? reply->status().ToString() : "no reply");
  }
  const char* query = R"js({"sql": "SELECT typeof(y) AS t, x = y AS same FROM b",
                                   "params": []})js";
  EXPECT_EQ(Text("sql_select", query), R"js([{"t":"blob","same":1},{"t":"blob","same":1}])js");
}

TEST_F(SqlCommandsTest, ResultValuesMapToJson) {
  const char* query =
      R"js({"sql": "SELECT 1e999 AS inf, -1e999 AS ninf, 0.5 AS half, NULL AS n, 7 AS i, )js"
      R"js(CAST(x'61ff' AS TEXT) AS bad, 1 AS dup, 'later' AS dup", "params": []})js";
  EXPECT_EQ(Text("sql_select", query),
            "[{\"inf\":null,\"ninf\":null,\"half\":0.5,\"n\":null,\"i\":7,"
            "\"bad\":\"a\xEF\xBF\xBD\",\"dup\":\"later\"}]");
  EXPECT_EQ(Text("sql_select", R"js({"sql": "PRAGMA user_version", "params": []})js"),
            R"js([{"user_version":0}])js");
}

TEST_F(SqlCommandsTest, ExecuteRunsStatementsUntilTheFirstFailure) {
  EXPECT_EQ(Text("sql_execute", R"js({"statements": []})js"), "[]");
  EXPECT_TRUE(FileExists(dir_ + "/quorvel.sqlite"));  // opened all the same
  // The second statement's parameter cannot be converted: the first has already run.
  const char* batch = R"js({"statements": [
      {"sql": "CREATE TABLE t(x)", "params": []},
      {"sql": "INSERT INTO t VALUES (?)", "params": [[1]]}], "database": null})js";
  EXPECT_EQ(Text("sql_execute", batch), "error: Unsupported SQL parameter");
  const char* returns_rows = R"js({"statements": [
      {"sql": "INSERT INTO t VALUES ('a')"}, {"sql": "SELECT * FROM t"}]})js";
  EXPECT_EQ(Text("sql_execute", returns_rows),
            "error: Execute returned results - did you mean to call query?");
  EXPECT_EQ(Text("sql_select", R"js({"sql": "SELECT x FROM t WHERE x = ?", "params": []})js"),
            "error: Wrong number of parameters passed to query. Got 0, needed 1");
  EXPECT_EQ(Text("sql_select", R"js({"sql": "SELECT x FROM t", "params": [], "database": null})js"),
            R"js([{"x":"a"}])js");
}

TEST_F(SqlCommandsTest, DestroyAndListDatabases) {
  EXPECT_EQ(Text("sql_list_databases", "{}"), "[]");
  const char* batch = R"js({"statements": [{"sql": "CREATE TABLE t(x)"}],
                                    "database": "space-a"})js";
  EXPECT_EQ(Text("sql_execute", batch), "[0]");
  EXPECT_EQ(Text("sql_execute", R"js({"statements": [], "database": "bad name"})js"),
            "error: Invalid database name");
  EXPECT_EQ(Text("sql_list_databases", "null"), R"js(["space-a"])js");
  EXPECT_EQ(Text("sql_destroy", R"js({"database": "space-a"})js"), "null");
  EXPECT_EQ(Text("sql_list_databases", "{}"), "[]");
  const char* query = R"js({"sql": "SELECT name FROM sqlite_master", "params": [],
                                   "database": "space-a"})js";
  EXPECT_EQ(Text("sql_select", query),
            "[]");  // a fresh, empty database
  EXPECT_EQ(Text("sql_destroy", "{}"), "null");
}

TEST_F(SqlCommandsTest, RegistersOnce) {
  EXPECT_FALSE(RegisterSqlCommands(&table_, &service_).ok());
}

}  // namespace
}  // namespace orvane
